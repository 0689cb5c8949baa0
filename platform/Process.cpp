/*
 * Starts a program named on a Windows-style command line without waiting for it. SplitCommandLine
 * breaks the line into the program name and its arguments, FindProgram searches a fixed list of
 * folders for that name, and RunProgram starts the file it finds with posix_spawn, passing on this
 * process's environment. A file that begins with "MZ" and cannot be executed, or whose start is
 * refused, is handed to the first executable wine on PATH instead. No child is ever waited for, so
 * each RunProgram call first collects the children that have already ended.
 */
#include "platform/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/File.h"
#include "platform/FileSystem.h"

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program name: up to the first blank, quotes grouping, no escapes.
size_t TakeProgramName(std::string_view line, std::string& name) {
    // Quotes only toggle whether blanks end the name, and backslashes are kept as they are:
    // `"C:\Program Files\a.exe" -x` gives `C:\Program Files\a.exe`, and the returned index is that
    // of the blank after the closing quote.
    size_t i = 0;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else {
            name.push_back(line[i]);
        }
        ++i;
    }
    return i;
}

// 2n backslashes before a quote give n backslashes and toggle quoting, 2n+1 give n backslashes and
// a literal quote, and backslashes before anything else are kept: `a\\\"b` gives `a\"b`. Inside
// quotes, `""` gives one quote and quoting stays on.
size_t TakeArgument(std::string_view line, size_t i, std::string& argument) {
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
        size_t backslashes = 0;
        while (i < line.size() && line[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i < line.size() && line[i] == '"') {
            argument.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                argument.push_back('"');
            } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                argument.push_back('"');
                ++i;
            } else {
                quoted = !quoted;
            }
            ++i;
        } else {
            argument.append(backslashes, '\\');
            // After a run of backslashes the next character is not taken here, so the outer loop
            // checks it first and a blank after `a\` still ends the argument.
            if (backslashes == 0 && i < line.size()) argument.push_back(line[i++]);
        }
    }
    return i;
}

bool IsRegularFile(const std::string& native) {
    struct stat info {};
    return stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The dot counts only after the last separator, so "dir.v2/tool" has no extension and "tool.exe"
// is tried.
bool HasExtension(std::string_view name) {
    size_t dot = name.find_last_of('.');
    size_t separator = name.find_last_of("\\/");
    return dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator);
}

// An empty folder means the name is used as it stands (an absolute name). Without an extension
// "name.exe" is tried before "name", so "setup" finds "setup.exe" ahead of a file called "setup".
std::optional<std::string> FindIn(const std::string& folder, std::string_view name) {
    std::string base = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
    if (!HasExtension(name)) {
        std::string withExe = ToNativePath(base + ".exe");
        if (IsRegularFile(withExe)) return withExe;
    }
    std::string native = ToNativePath(base);
    if (IsRegularFile(native)) return native;
    return std::nullopt;
}

std::vector<std::string> PathFolders() {
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    // Empty entries, as in "a::b", are skipped rather than taken as the current folder.
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        if (!folder.empty()) folders.push_back(folder);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return folders;
}

// A file that cannot be opened or holds fewer than two bytes counts as not a Windows program.
bool IsWindowsProgram(const std::string& native) {
    CFile file;
    char magic[2] = {};
    return file.Open(native, CFile::Mode::Read) && file.ReadExact(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

// 0 when the program started, else the system's reason. The child starts in
// `folder`, or in the current folder when it is empty.
int Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions)) return error;
    // A refused change of folder skips the spawn, and that error is returned.
    int refused = folder.empty() ? 0 : posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno. The child's id is not kept.
    if (refused == 0) refused = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return refused;
}

std::optional<std::string> FindWine() {
    for (const std::string& folder : PathFolders()) {
        std::string wine = folder + "/wine";
        if (access(wine.c_str(), X_OK) == 0) return wine;
    }
    return std::nullopt;
}

ProgramStart Failure(ProgramStartError error, int systemError = 0) { return {error, systemError}; }

// Children are never waited for; collect those that have ended so none linger.
void ReapEndedChildren() {
    // WNOHANG keeps this from blocking: the loop ends at 0 (children still running) or -1 (none
    // left).
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> args;
    std::string name;
    size_t i = TakeProgramName(commandLine, name);
    // A line that is empty or starts with a blank yields no arguments at all, and RunProgram
    // reports NotFound. A name made only of quotes, `""`, is kept as an empty name.
    if (name.empty() && i == 0) return args;
    args.push_back(name);
    while (true) {
        while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
        if (i >= commandLine.size()) break;
        std::string argument;
        i = TakeArgument(commandLine, i, argument);
        args.push_back(std::move(argument));
    }
    return args;
}

std::optional<std::string> FindProgram(std::string_view name, std::string_view workingFolder) {
    if (name.empty()) return std::nullopt;
    std::string working = workingFolder.empty() ? CurrentFolder() : ToNativePath(workingFolder);
    if (name.find_first_of("\\/") != std::string_view::npos)
        return FindIn(name[0] == '/' || name[0] == '\\' ? "" : working, name);
    std::vector<std::string> folders = {ExecutableFolder(), working};
    if (std::string system = SystemFolder(); !system.empty()) folders.push_back(system);
    for (const std::string& folder : PathFolders()) folders.push_back(folder);
    for (const std::string& folder : folders) {
        if (auto found = FindIn(folder, name)) return found;
    }
    return std::nullopt;
}

ProgramStart RunProgram(std::string_view commandLine, std::string_view workingFolder) {
    ReapEndedChildren();
    std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty()) return Failure(ProgramStartError::NotFound);
    // An empty folder stays empty, so Spawn does not change folder, while FindProgram falls back
    // to the current folder.
    std::string folder = workingFolder.empty() ? std::string() : ToNativePath(workingFolder);
    std::optional<std::string> program = FindProgram(args[0], folder);
    if (!program) return Failure(ProgramStartError::NotFound);
    bool windows = IsWindowsProgram(*program);
    int refused = 0;
    // A Windows program is started directly only when it is executable. If that start is refused
    // it still goes to wine, while a refusal for any other program is returned with the system's
    // error.
    if (!windows || access(program->c_str(), X_OK) == 0) {
        refused = Spawn(*program, args, folder);
        if (refused == 0) return {};
        if (!windows) return Failure(ProgramStartError::SpawnFailed, refused);
    }
    std::optional<std::string> wine = FindWine();
    if (!wine) return Failure(ProgramStartError::NeedsWine);
    // wine gets the resolved path in place of the name as typed, followed by the original
    // arguments.
    std::vector<std::string> wineArgs = {"wine", *program};
    wineArgs.insert(wineArgs.end(), args.begin() + 1, args.end());
    refused = Spawn(*wine, wineArgs, folder);
    return refused == 0 ? ProgramStart{} : Failure(ProgramStartError::SpawnFailed, refused);
}

std::string SystemFolder() {
    const char* prefix = std::getenv("WINEPREFIX");
    std::string folder;
    if (prefix && *prefix) {
        folder = prefix;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset this becomes "/.wine".
        folder = std::string(home ? home : "") + "/.wine";
    }
    folder += "/drive_c/windows/system32";
    // The system asks for it into 260 bytes.
    return folder.size() < 260 ? folder : std::string();
}

}  // namespace platform
