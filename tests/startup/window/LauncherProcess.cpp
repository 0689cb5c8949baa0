/*
 * Runs programs as child processes and finds and drives their X windows for tests. CChildProcess
 * forks and execs a program with a merged environment, a working folder and standard error sent to
 * a file. The child is then reaped by WaitForExit or, if still running, killed in the destructor.
 * Window lookups shell out to xdotool through Capture, and WaitForWindow polls them until a
 * predicate accepts a window, which PressKey can then focus and send a key to.
 */
#include "tests/startup/window/LauncherProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/WaitUntil.h"

extern char** environ;

namespace startuptest {

// A failed popen returns an empty string, which callers read as no windows or an empty title.
std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    return output;
}

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& folder, const std::map<std::string, std::string>& environment,
                             const std::string& errorFile) {
    // Everything the child needs is built before the fork: after it, only exec.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        // An empty value unsets the variable instead of setting it empty; a later value for the
        // same name replaces the earlier one.
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // These pointers point into entries and args, which must not change until execve.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    m_pid = fork();
    if (m_pid == 0) {
        int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error >= 0) dup2(error, STDERR_FILENO);
        // Exit code 126 for a folder that cannot be entered and 127 for a failed exec reach
        // WaitForExit like any other status; execve does not search PATH, so program must be a
        // path.
        if (chdir(folder.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
}

CChildProcess::~CChildProcess() {
    // A child already reaped by WaitForExit is left alone; any other is killed and waited for, so
    // none outlives the test.
    if (m_pid > 0 && !m_bEnded) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

// Returns the exit code, or 128 plus the signal number for a killed child (SIGKILL gives 137),
// polling every 20 ms. It returns nullopt on timeout, after a failed fork, and on any call after
// the child was reaped.
std::optional<int> CChildProcess::WaitForExit(int milliseconds) {
    std::optional<int> exit;
    testsupport::WaitUntil(
        [&] {
            int status = 0;
            if (m_pid <= 0 || m_bEnded || waitpid(m_pid, &status, WNOHANG) != m_pid) return m_pid <= 0 || m_bEnded;
            m_bEnded = true;
            m_bSignalled = WIFSIGNALED(status);
            exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        std::chrono::milliseconds(milliseconds), std::chrono::milliseconds(20));
    return exit;
}

namespace {

std::vector<SXWindow> VisibleWindows(const std::string& searchArguments) {
    std::vector<SXWindow> windows;
    std::istringstream ids(Capture("xdotool search --onlyvisible " + searchArguments + " 2>/dev/null"));
    for (std::string id; ids >> id;) {
        SXWindow window;
        window.Id = id;
        std::string title = Capture("xdotool getwindowname " + id + " 2>/dev/null");
        if (!title.empty() && title.back() == '\n') title.pop_back();
        window.Title = title;
        std::istringstream geometry(Capture("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
        for (std::string line; std::getline(geometry, line);) {
            // The numbers start after the 6 and 7 characters of WIDTH= and HEIGHT=.
            if (line.rfind("WIDTH=", 0) == 0) window.Width = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) window.Height = std::atoi(line.c_str() + 7);
        }
        windows.push_back(window);
    }
    return windows;
}

}  // namespace

std::vector<SXWindow> VisibleWindowsOf(pid_t pid) { return VisibleWindows("--pid " + std::to_string(pid)); }

std::vector<SXWindow> VisibleWindowsNamed(const std::string& title) {
    return VisibleWindows("--name '^" + title + "$'");
}

// A pid of 0 or less searches by the title Velmor Updater instead, for a launcher that is not the
// direct child. Returns the first window accept takes, checked every 100 ms, or nullopt at the
// deadline.
std::optional<SXWindow> WaitForWindow(pid_t pid, bool (*accept)(const SXWindow&), int milliseconds) {
    std::optional<SXWindow> found;
    testsupport::WaitUntil(
        [&] {
            for (const SXWindow& window : pid > 0 ? VisibleWindowsOf(pid) : VisibleWindowsNamed("Velmor Updater")) {
                if (accept(window)) {
                    found = window;
                    break;
                }
            }
            return found.has_value();
        },
        std::chrono::milliseconds(milliseconds), std::chrono::milliseconds(100));
    return found;
}

bool PressKey(const SXWindow& window, const std::string& key) {
    // timeout caps the call at 10 seconds and --sync waits for the focus to move before the key is
    // sent; any non-zero status gives false.
    std::string command = "timeout 10 xdotool windowfocus --sync " + window.Id + " key " + key + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace startuptest
