/*
 * Holds the file helpers of the tests: a scoped temporary folder that can be the current folder
 * while it lives, and whole-file reads and writes. It also snapshots a folder tree as a map from
 * path to content and produces a readable diff of two such snapshots. Two runners execute shell
 * commands: one returns the exit status, the other the merged output. DescribeDifference compares
 * maps of the shape ReadFolder produces.
 */
#include "tests/support/TempFolder.h"

#include <unistd.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

CTempFolder::CTempFolder(bool enter) {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so tests running at
    // once never share a folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    if (enter) {
        // The previous folder is saved only when entering; the destructor treats a non-empty
        // m_previous as the sign to switch back.
        m_previous = std::filesystem::current_path().string();
        std::filesystem::current_path(m_path);
    }
}

CTempFolder::~CTempFolder() {
    std::error_code ignored;
    // The test leaves the folder before removing it, and the error_code overloads keep the
    // destructor from throwing.
    if (!m_previous.empty()) std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string CTempFolder::operator/(std::string_view relative) const { return m_path + "/" + std::string(relative); }

void WriteFile(const std::string& path, std::string_view content) {
    // Parent folders are made first, so "src/a.bin" can be written into an empty folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The stream is checked after writing, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling symbolic link still exists here; on
    // error the status reads as absent and the result is false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::map<std::string, std::string> ReadFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_directory()) continue;
        // An entry that is not a regular file gets a fixed marker, so its presence is still
        // compared.
        std::string content = entry.is_regular_file() ? ReadFile(entry.path()) : "<not a regular file>";
        // The NUL separates content from the permission bits, so a mode change alone makes two
        // entries differ: mode 0644 appends "\0" and "420".
        content += '\0' + std::to_string(static_cast<unsigned>(entry.status().permissions()));
        // generic_string uses '/' between names, so equal trees give equal keys.
        files[fs::relative(entry.path(), folder).generic_string()] = std::move(content);
    }
    return files;
}

std::string DescribeDifference(const std::map<std::string, std::string>& expected,
                               const std::map<std::string, std::string>& actual) {
    std::string report;
    for (const auto& [path, bytes] : expected) {
        auto found = actual.find(path);
        // Byte counts include the NUL and permission suffix from ReadFolder, so equal sizes can
        // still differ in mode.
        if (found == actual.end())
            report += "missing " + path + "\n";
        else if (found->second != bytes)
            report += "differs " + path + " (" + std::to_string(found->second.size()) + " bytes, expected " +
                      std::to_string(bytes.size()) + ")\n";
    }
    for (const auto& [path, bytes] : actual)
        if (!expected.count(path)) report += "extra " + path + "\n";
    return report;
}

int RunShell(const std::string& command) {
    int status = std::system(command.c_str());
    // A command ended by a signal also yields -1, the same as a shell that could not start.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    // 2>&1 sends standard error into the same pipe, so output holds both streams as they were
    // written.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // A failed popen leaves status at -1 and output empty.
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // A signal is mapped as shells do: SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}

// The macro must be defined as a string when this file is compiled.
std::string BuildFolder() { return VELMOR_BUILD_DIR; }

}  // namespace testsupport
