/*
 * Sets up the loopback-only environment for a test program: a dead loopback host as the default
 * patch host, short HTTP timeouts, no proxy or CA file variables, and a private lock folder that
 * TearDown removes.
 */
#include "tests/support/LoopbackOnly.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/ScriptedHttpServer.h"

namespace testsupport {

const std::string& DeadHost() {
    // The static is computed once per process, so every caller and every program started later
    // sees the same dead port.
    static const std::string host = "127.0.0.1:" + std::to_string(CScriptedHttpServer::UnusedPort());
    return host;
}

SRunDefaults LoopbackRunDefaults() {
    SRunDefaults defaults;
    defaults.DefaultPatchHost = DeadHost();
    defaults.Http.ConnectMs = defaults.Http.ReceiveMs = kLoopbackTimeoutMs;
    return defaults;
}

// The programs started by a test inherit what is set here.
void CLoopbackOnly::SetUp() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "VELMOR_CA_FILE"})
        unsetenv(name);
    setenv("VELMOR_DEFAULT_PATCH_HOST", DeadHost().c_str(), 1);
    setenv("VELMOR_HTTP_TIMEOUT_MS", std::to_string(kLoopbackTimeoutMs).c_str(), 1);
    char folder[] = "/tmp/velmor-test-locks-XXXXXX";
    // When mkdtemp fails, XDG_RUNTIME_DIR is left as it was and TearDown removes nothing.
    if (mkdtemp(folder)) {
        m_lockFolder = folder;
        setenv("XDG_RUNTIME_DIR", folder, 1);
    }
}

void CLoopbackOnly::TearDown() {
    std::error_code ignored;
    if (!m_lockFolder.empty()) std::filesystem::remove_all(m_lockFolder, ignored);
}

}  // namespace testsupport
