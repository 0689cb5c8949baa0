#pragma once
// A real Apache httpd (the Debian package) on a free 127.0.0.1 port, with the
// modules a patch host uses loaded and the site configuration an operator
// writes; stopped when the object goes. Every request is logged, one line each:
// "METHOD PATH STATUS BODY-BYTES-SENT".
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace testsupport {

class CApacheServer {
public:
    // The site's configuration for the port Apache is given (a <VirtualHost>).
    using SiteBlock = std::function<std::string(uint16_t port)>;

    // Throws when Apache cannot be started or does not answer within a few seconds.
    explicit CApacheServer(const SiteBlock& site);
    ~CApacheServer();
    CApacheServer(const CApacheServer&) = delete;
    CApacheServer& operator=(const CApacheServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Host() const;
    std::vector<std::string> AccessLog() const;
    static bool IsAvailable();
    // Apache serves as an unprivileged user when started by root: the document
    // root (a test's private folder) is made readable to it, with the folders
    // above it passable.
    static void LetServerRead(const std::string& root);

private:
    CTempFolder m_prefix;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace testsupport
