#pragma once
// Real servers (nginx, Apache) as child processes of a test: started on a port,
// waited for until they listen, stopped with the test.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Something accepts connections on the loopback port.
bool IsListening(uint16_t port);
// Starts the program (`arguments[0]` is its path) and waits until it listens on
// `port`; -1, with the child ended, when it exits or does not listen within ten
// seconds.
pid_t StartListeningProcess(const std::vector<std::string>& arguments, uint16_t port);
// Ends a child started so and waits for it.
void StopProcess(pid_t pid);
// The lines of a text file (none when it is missing).
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace testsupport
