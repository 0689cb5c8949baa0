/*
 * Starts a real Apache httpd as a child process for tests, choosing a fresh loopback port for each
 * of up to five attempts. Configuration builds the whole server configuration: the loaded modules,
 * a single-process worker layout, a deny-all root directory, and logs and a pid file kept in the
 * object's temporary prefix folder. The caller's site block is appended last. The destructor stops
 * the process, and AccessLog reads back lines in the custom "requests" log format.
 */
#include "tests/support/ApacheServer.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/ServerProcess.h"

namespace testsupport {
namespace {

constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kModules = "/usr/lib/apache2/modules/";

// The site block comes last, after the deny-all <Directory />, so its own Directory sections can
// open up the folders it serves.
std::string Configuration(const std::string& prefix, uint16_t port, const std::string& site) {
    std::string config = "ServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(port) + "\n";
    for (const char* module :
         {"mpm_event", "authz_core", "mime", "dir", "alias", "env", "setenvif", "headers", "filter", "deflate"}) {
        config += "LoadModule " + std::string(module) + "_module " + kModules + "mod_" + module + ".so\n";
    }
    // Only root may switch users, so the User and Group lines are written only when running as
    // root. The served folders must then be readable by www-data.
    if (geteuid() == 0) config += "User www-data\nGroup www-data\n";
    config += "PidFile " + prefix + "/apache.pid\nErrorLog " + prefix + "/error.log\nLogLevel warn\n" +
              "DefaultRuntimeDir " + prefix + "\nTypesConfig /etc/mime.types\n" +
              "StartServers 1\nServerLimit 1\nThreadsPerChild 16\nMaxRequestWorkers 16\n" +
              "LogFormat \"%m %U %>s %B\" requests\nCustomLog " + prefix + "/access.log requests\n" +
              "<Directory />\n  Require all denied\n  AllowOverride None\n</Directory>\n";
    return config + site + "\n";
}

}  // namespace

bool CApacheServer::IsAvailable() { return access(kApache, X_OK) == 0; }

void CApacheServer::LetServerRead(const std::string& root) {
    namespace fs = std::filesystem;
    using fs::perms;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        perms add = entry.is_directory() ? perms::others_read | perms::others_exec : perms::others_read;
        fs::permissions(entry.path(), add, fs::perm_options::add);
    }
    // Walks up from root itself, stopping before the filesystem root. For example, /tmp/a/b adds
    // read and search for others on /tmp/a/b, /tmp/a and /tmp, but not on /.
    for (fs::path folder = root; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path())
        fs::permissions(folder, perms::others_read | perms::others_exec, fs::perm_options::add);
}

CApacheServer::CApacheServer(const SiteBlock& site) {
    // A negative pid means the attempt failed, so another port is tried. The port is only freed
    // and reused, and another process may bind it in between.
    for (int attempt = 0; attempt < 5 && m_pid < 0; ++attempt) {
        m_port = CScriptedHttpServer::FreePort();
        std::string config = m_prefix / "apache.conf";
        WriteFile(config, Configuration(m_prefix.Path(), m_port, site(m_port)));
        m_pid = StartListeningProcess({kApache, "-f", config, "-DFOREGROUND"}, m_port);
    }
    if (m_pid < 0) {
        std::string log = Exists(m_prefix / "error.log") ? ReadFile(m_prefix / "error.log") : "";
        throw std::runtime_error("apache did not start: " + log);
    }
}

CApacheServer::~CApacheServer() { StopProcess(m_pid); }

std::string CApacheServer::Host() const { return "127.0.0.1:" + std::to_string(m_port); }

std::vector<std::string> CApacheServer::AccessLog() const { return ReadLines(m_prefix / "access.log"); }

}  // namespace testsupport
