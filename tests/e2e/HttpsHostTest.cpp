// A patch host served over TLS: nginx with a certificate of the test's own CA,
// made by openssl. Every file of the run is fetched over https with the
// certificate and the host name verified: the update applies when
// VELMOR_CA_FILE names that CA, and is refused without it, under a host name
// the certificate does not carry, and when a redirect would leave TLS.
#include <gtest/gtest.h>

#include "tests/e2e/GameFolder.h"
#include "tests/e2e/PatchLadder.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestCertificates.h"

namespace e2e {
namespace {

using testsupport::CNginxServer;
using testsupport::CTempFolder;

// Each row copies the same installation, runs `velmor update` once against one nginx host, and
// checks either the applied release or the exact last line of the refusal.
TEST(HttpsHost, UpdateAppliesOnlyOverAVerifiedConnection) {
    ASSERT_TRUE(CNginxServer::IsAvailable()) << "scripts/install-deps installs nginx-light";
    CTempFolder work;
    CPatchLadder ladder(work / "game-arguments");
    testsupport::CTestCertificates certificates("DNS:localhost");
    // Plain http nginx over the same files; its access log must stay empty, which shows that no
    // row fetched anything without TLS.
    CNginxServer mirror(ladder.HostRoot());
    auto tlsSite = [&](const std::string& more) {
        // `more` is captured by value because this inner lambda outlives the outer call;
        // `certificates` and `ladder` are captured by reference and live until the test ends.
        return [&, more](uint16_t port) {
            return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n    ssl_certificate " +
                   certificates.CertificateFile() + ";\n    ssl_certificate_key " + certificates.KeyFile() +
                   ";\n    root " + ladder.HostRoot() + ";\n" + more + "  }";
        };
    };
    CNginxServer host(tlsSite(""));
    // Answers only the list's request with a 302 to the plain http mirror; `$request_uri` keeps
    // the path, so the refused URL ends in /velmor/UpdateVersion.ini.
    CNginxServer leavesTls(
        tlsSite("    location = /velmor/UpdateVersion.ini { return 302 http://" + mirror.Host() + "$request_uri; }\n"));
    const std::string port = std::to_string(host.Port());
    // The trailing space lets it be placed straight before the next `env` assignment; rows with an
    // empty environment leave VELMOR_CA_FILE unset.
    const std::string caFile = "VELMOR_CA_FILE=" + certificates.CaFile() + " ";
    struct Row {
        const char* what;
        std::string environment;
        std::string patchHost;
        std::string lastLine;  // empty: the update applies; "..." stands for the TLS library's text
    } rows[] = {
        {"the test CA trusted", caFile, "https://localhost:" + port, ""},
        {"no CA file: the system's store does not know the test CA", "", "https://localhost:" + port,
         "velmor update: 下载失败: 无法得到文件信息.c25: SSL certificate problem: ... (https://localhost:" + port +
             "/velmor/UpdateVersion.ini)"},
        {"a host name the certificate does not carry", caFile, "https://127.0.0.1:" + port,
         "velmor update: 下载失败: 无法得到文件信息.c25: SSL: no alternative certificate subject name matches target "
         "host name '127.0.0.1' (https://127.0.0.1:" +
             port + "/velmor/UpdateVersion.ini)"},
        {"a redirect to plain http", caFile, "https://localhost:" + std::to_string(leavesTls.Port()),
         "velmor update: 下载失败: 无法得到文件信息.c25: ... (http://" + mirror.Host() +
             "/velmor/UpdateVersion.ini, redirected from https://localhost:" + std::to_string(leavesTls.Port()) +
             "/velmor/UpdateVersion.ini)"},
    };
    int runs = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh copy per row, so a refused or applied update in one row cannot change what the
        // next row starts from.
        std::string game = work / ("game-" + std::to_string(++runs));
        CopyFolder(ladder.Installation(), game);
        CommandResult run = RunCommand("env " + row.environment + "VELMOR_DEFAULT_PATCH_HOST=" + row.patchHost + " " +
                                       Velmor() + " update --no-start --folder '" + game + "' --host " + row.patchHost);
        if (row.lastLine.empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(DifferenceFrom(ladder.Release(CPatchLadder::kLast), game), "");
            // One list request plus a HEAD and a GET for each of patches 2, 3 and 4 gives 7; this
            // holds only because the applying row runs first, before later rows add to `host`'s
            // log.
            EXPECT_EQ(host.AccessLog().size(), 7u) << "the list, and each patch's HEAD and GET, all over TLS";
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        std::string output = run.output;
        while (!output.empty() && output.back() == '\n') output.pop_back();
        // `rfind` gives npos when the output has a single line, and npos + 1 wraps to 0, so the
        // whole output is taken.
        std::string lastLine = output.substr(output.rfind('\n') + 1);
        // "..." splits the expected line into a prefix and a suffix; without it `any` is npos, the
        // prefix is the whole expected text and the suffix is empty.
        size_t any = row.lastLine.find("...");
        EXPECT_TRUE(lastLine.starts_with(row.lastLine.substr(0, any)) &&
                    lastLine.ends_with(any == std::string::npos ? "" : row.lastLine.substr(any + 3)))
            << lastLine << "\nexpected: " << row.lastLine;
        // A refused run leaves the installation at its first release and keeps no downloaded list
        // in the game folder.
        EXPECT_EQ(RecordValue(game, "CurrentVersion"), "1");
        EXPECT_FALSE(testsupport::Exists(game + "/UpdateVersion.ini"));
    }
    EXPECT_EQ(mirror.AccessLog().size(), 0u) << "nothing was asked over plain http";

    // host-check proves the https host as players' launchers will see it.
    CommandResult checked = RunCommand("env " + caFile + Velmor() + " host-check https://localhost:" + port);
    EXPECT_EQ(checked.status, 0) << checked.output;
    // The ok line for pv0004, the last patch, shows that host-check reached every file of the
    // ladder with the CA trusted.
    EXPECT_NE(checked.output.find("ok   https://localhost:" + port + "/velmor/patch/pv0004.patch: "), std::string::npos)
        << checked.output;
    CommandResult untrusted = RunCommand(Velmor() + " host-check https://localhost:" + port);
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_NE(untrusted.output.find("FAIL https://localhost:" + port +
                                    "/velmor/UpdateVersion.ini: no answer: SSL certificate problem: "),
              std::string::npos)
        << untrusted.output;
}

}  // namespace
}  // namespace e2e
