#pragma once
// A real nginx (the Debian package) serving a folder on a free 127.0.0.1 port,
// with a configuration generated into a folder of its own; stopped when the
// object goes. Every request is logged, one line each:
// "METHOD URI STATUS BODY-BYTES-SENT".
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace testsupport {

class CNginxServer {
public:
    // The server block for the port nginx is given ("server { listen ...; }").
    using ServerBlock = std::function<std::string(uint16_t port)>;

    // Throws when nginx cannot be started or does not answer within a few seconds.
    explicit CNginxServer(const std::string& rootFolder);
    // With a server block of the caller's, as an operator would write it.
    explicit CNginxServer(const ServerBlock& serverBlock);
    ~CNginxServer();
    CNginxServer(const CNginxServer&) = delete;
    CNginxServer& operator=(const CNginxServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Host() const;
    // The access log's lines so far.
    std::vector<std::string> AccessLog() const;
    // The folder of the configuration, for files a server block names.
    const std::string& ConfigurationFolder() const { return m_prefix.Path(); }
    static bool IsAvailable();

private:
    CTempFolder m_prefix;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace testsupport
