/*
 * Starts a program as a child with fork and execv, then polls a loopback port with short connect
 * probes until the child listens. If the child exits first or the ten-second deadline passes, it
 * returns -1. On a timeout, StopProcess sends SIGTERM and waits for the child. Each pid returned
 * must later be passed to StopProcess. ReadLines splits a text file on newlines.
 */
#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/TempFolder.h"

namespace testsupport {

// A successful connect means something accepted on the port; a refused connect gives false, and
// the probe socket is closed either way.
bool IsListening(uint16_t port) {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}

pid_t StartListeningProcess(const std::vector<std::string>& arguments, uint16_t port) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv fails: 127 ends the child without running the parent's
        // destructors, and the loop below sees it exit.
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (IsListening(port)) return child;
        int status = 0;
        // A child that already exited is reaped here and reported at once, instead of waiting out
        // the ten seconds.
        if (waitpid(child, &status, WNOHANG) == child) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On a timeout the child is ended and reaped, so it does not outlive the test.
    StopProcess(child);
    return -1;
}

void StopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = Exists(path) ? ReadFile(path) : "";
    // A trailing newline adds no empty last line: for "a\nb\n" start reaches 4, the size, and the
    // result is {"a","b"}.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

}  // namespace testsupport
