/*
 * Runs a real nginx under a generated configuration that keeps its pid file, logs and every
 * temporary folder inside the object's own prefix folder. The folder constructor delegates to the
 * server-block constructor with a minimal block that serves that folder as root. The server-block
 * constructor writes the configuration for a fresh port and starts nginx in the foreground, with
 * the prefix as its -p folder. The destructor stops the process, and AccessLog reads the custom
 * "requests" log format.
 */
#include "tests/support/NginxServer.h"

#include <unistd.h>

#include <stdexcept>

#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/ServerProcess.h"

namespace testsupport {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

std::string Configuration(const std::string& prefix, const std::string& serverBlock) {
    // When run as root, the workers are told to stay root, so they can read a test's private
    // folders without any permission changes.
    std::string user = geteuid() == 0 ? "user root;\n" : "";
    return user + "daemon off;\nmaster_process on;\nworker_processes 1;\npid " + prefix + "/nginx.pid;\n" +
           "error_log " + prefix + "/error.log;\nevents { worker_connections 64; }\nhttp {\n" +
           "  log_format requests '$request_method $request_uri $status $body_bytes_sent';\n" + "  access_log " +
           prefix + "/access.log requests;\n  sendfile on;\n" + "  default_type application/octet-stream;\n" +
           "  client_body_temp_path " + prefix + "/body;\n  proxy_temp_path " + prefix + "/proxy;\n" +
           "  fastcgi_temp_path " + prefix + "/fastcgi;\n  uwsgi_temp_path " + prefix + "/uwsgi;\n" +
           "  scgi_temp_path " + prefix + "/scgi;\n" + serverBlock + "\n}\n";
}

}  // namespace

bool CNginxServer::IsAvailable() { return access(kNginx, X_OK) == 0; }

CNginxServer::CNginxServer(const std::string& rootFolder)
    : CNginxServer([&rootFolder](uint16_t port) {
          return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + rootFolder + ";\n  }";
      }) {}

CNginxServer::CNginxServer(const ServerBlock& serverBlock) {
    // A port is taken, freed and given to nginx; should another process grab it in
    // between, the next one is tried.
    for (int attempt = 0; attempt < 5 && m_pid < 0; ++attempt) {
        m_port = CScriptedHttpServer::FreePort();
        std::string config = m_prefix / "nginx.conf";
        WriteFile(config, Configuration(m_prefix.Path(), serverBlock(m_port)));
        m_pid = StartListeningProcess({kNginx, "-p", m_prefix.Path(), "-c", config}, m_port);
    }
    // After five failed attempts, the exception's message carries the error log, if nginx wrote
    // one.
    if (m_pid < 0) {
        std::string log = Exists(m_prefix / "error.log") ? ReadFile(m_prefix / "error.log") : "";
        throw std::runtime_error("nginx did not start: " + log);
    }
}

CNginxServer::~CNginxServer() { StopProcess(m_pid); }

std::string CNginxServer::Host() const { return "127.0.0.1:" + std::to_string(m_port); }

std::vector<std::string> CNginxServer::AccessLog() const { return ReadLines(m_prefix / "access.log"); }

}  // namespace testsupport
