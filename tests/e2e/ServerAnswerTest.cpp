// What `velmor update` makes of the answers real servers and caches give for
// the published list and for a patch. The scripted server and nginx, set up as
// operators set them up, give each answer; every run ends with its text and
// exit status, and nothing is stored that is not the file.
#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/GameFolder.h"
#include "tests/e2e/PatchLadder.h"
#include "tests/e2e/ReadmeBlocks.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestCertificates.h"

namespace e2e {
namespace {

using testsupport::CNginxServer;
using testsupport::CScriptedHttpServer;
using testsupport::CTempFolder;
using testsupport::HttpFault;

constexpr const char* kListPath = "/velmor/UpdateVersion.ini";
constexpr const char* kPatchPath = "/velmor/patch/pv0002.patch";
const std::string kByteOrderMark = "\xEF\xBB\xBF";

// A plain server block of nginx for a root, with directives for one path.
std::string NginxSite(uint16_t port, const std::string& root, const std::string& path = "",
                      const std::string& directives = "") {
    std::string site = "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + root + ";\n";
    if (!path.empty()) site += "    location = " + path + " { " + directives + " }\n";
    return site + "  }";
}

// A template's URLs put in ("(URL)", "(TLS, redirected from URL)"); a "..." in
// it stands for any text.
bool Matches(const std::string& line, std::string expected, const std::string& url, const std::string& tlsUrl) {
    ReplaceAll(expected, "(URL)", "(" + url + ")");
    ReplaceAll(expected, "(TLS, redirected from URL)", "(" + tlsUrl + ", redirected from " + url + ")");
    size_t any = expected.find("...");
    if (any == std::string::npos) return line == expected;
    return line.starts_with(expected.substr(0, any)) && line.ends_with(expected.substr(any + 3));
}

class ServerAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CNginxServer::IsAvailable()) << "scripts/install-deps installs nginx-light";
        m_pLadder = std::make_unique<CPatchLadder>(m_work / "game-arguments");
        const std::string root = m_pLadder->HostRoot();
        // What gzip_static serves beside each file, and the bytes the scripted
        // server sends in its place.
        ASSERT_EQ(testsupport::RunShell("gzip -k -n " + root + kListPath + " " + root + kPatchPath), 0);
        for (const char* path : {kListPath, kPatchPath}) {
            m_plain[path] = testsupport::ReadFile(root + path);
            m_gzipped[path] = testsupport::ReadFile(root + path + ".gz");
        }
        testsupport::WriteFile(root + "/variants/UpdateVersion.ini", kByteOrderMark + m_plain[kListPath]);
        m_pMirror = std::make_unique<CNginxServer>(root);
        // An https host whose certificate nobody trusts: no CA file is given.
        m_pTls = std::make_unique<CNginxServer>([&](uint16_t port) {
            return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n    ssl_certificate " +
                   m_certificates.CertificateFile() + ";\n    ssl_certificate_key " + m_certificates.KeyFile() +
                   ";\n    root " + root + ";\n  }";
        });
    }

    std::string TlsUrl(const std::string& path) const { return "https://" + m_pTls->Host() + path; }
    std::string MirrorUrl(const std::string& path) const { return "http://" + m_pMirror->Host() + path; }

    // Runs velmor update on a fresh copy of the installation against `host`
    // (also the default host, so that both attempts at the list meet the answer)
    // and checks how it ends and what the folder holds.
    void ExpectRun(const std::string& host, const std::string& path, const std::string& end) {
        std::string game = m_work / ("game-" + std::to_string(++m_runs));
        CopyFolder(m_pLadder->Installation(), game);
        CommandResult run = RunCommand("env VELMOR_DEFAULT_PATCH_HOST=" + host + " " + Velmor() +
                                       " update --no-start --folder '" + game + "' --host " + host);
        std::string output = run.output;
        while (!output.empty() && output.back() == '\n') output.pop_back();
        const std::string lastLine = output.substr(output.rfind('\n') + 1);
        const std::string url = "http://" + host + path;
        if (end.empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(DifferenceFrom(m_pLadder->Release(CPatchLadder::kLast), game), "");
            return;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Matches(lastLine, end, url, TlsUrl(path))) << lastLine << "\nexpected: " << end;
        if (path == kListPath) {
            // The chosen host's failure was shown before the default host was asked.
            std::string report = lastLine.substr(std::string("velmor update: ").size());
            EXPECT_NE(run.output.find("\n" + report + "\n"), std::string::npos) << run.output;
        }
        EXPECT_EQ(RecordValue(game, "CurrentVersion"), "1");
        for (const char* stored : {"UpdateVersion.ini", "pv0002.patch"})
            EXPECT_FALSE(testsupport::Exists(game + "/" + stored)) << stored;
    }

    CTempFolder m_work;
    std::unique_ptr<CPatchLadder> m_pLadder;
    std::map<std::string, std::string> m_plain;
    std::map<std::string, std::string> m_gzipped;
    testsupport::CTestCertificates m_certificates;
    std::unique_ptr<CNginxServer> m_pMirror;
    std::unique_ptr<CNginxServer> m_pTls;
    int m_runs = 0;
};

TEST_F(ServerAnswers, EachAnswerEndsTheRunWithItsCauseAndStoresOnlyTheFile) {
    const std::string root = m_pLadder->HostRoot();
    const std::string encoded =
        "velmor update: 下载失败: 无法打开服务器文件.c30: Content-Encoding gzip: the host sends the file encoded, not "
        "as it was published (URL)";
    const std::string skipped = "velmor update: no patch applied: a published patch announces no size: ";
    // A cache in front of an origin that compressed the file and kept its length.
    CScriptedHttpServer origin(root);
    for (const char* path : {kListPath, kPatchPath}) {
        origin.SetBody(path, m_gzipped[path]);
        origin.AddHeader(path, "Content-Encoding: gzip");
        origin.SetContentLengthText(path, std::to_string(m_plain[path].size()));
    }
    struct Answer {
        const char* name;
        std::function<void(CScriptedHttpServer&, const std::string& path)> scripted;
        std::string nginx;  // the directives of "location = PATH"
        // How the run ends when the list, or the patch, is so answered: empty when
        // it brings the game to the last release, "-" when the answer is not one
        // for that file; otherwise the last line.
        std::string listEnd;
        std::string patchEnd;
        std::string nginxPatchEnd = {};  // when nginx's answer to HEAD says it otherwise
    } answers[] = {
        {"the file as it is", [](auto&, auto&) {}, "", "", ""},
        {"gzip with its own length",
         [&](CScriptedHttpServer& s, const std::string& path) {
             s.SetBody(path, m_gzipped[path]);
             s.AddHeader(path, "Content-Encoding: gzip");
         },
         "gzip_static always;", encoded, encoded},
        {"gzip with the file's length",
         [&](CScriptedHttpServer& s, const std::string& path) {
             s.SetBody(path, m_gzipped[path]);
             s.AddHeader(path, "Content-Encoding: gzip");
             s.SetContentLengthText(path, std::to_string(m_plain[path].size()));
         },
         "proxy_pass http://" + origin.Host() + ";", encoded, encoded},
        {"chunked", [](CScriptedHttpServer& s, const std::string& path) { s.SetFault(path, HttpFault::Chunked); },
         "gzip_static always; gunzip on;",
         "velmor update: 下载失败: 无法得到文件信息.c25: chunked transfer, no Content-Length (URL)",
         skipped + "chunked transfer, no Content-Length (URL)", skipped + "no Content-Length (URL)"},
        {"no length, ended by closing (HTTP/1.0)",
         [](CScriptedHttpServer& s, const std::string& path) { s.SetFault(path, HttpFault::Http10NoLength); },
         "gzip_static always; gunzip on; chunked_transfer_encoding off;",
         "velmor update: 下载失败: 无法得到文件信息.c25: no Content-Length (URL)", skipped + "no Content-Length (URL)"},
        {"moved to another host",
         [&](CScriptedHttpServer& s, const std::string& path) {
             s.SetRedirect(path, "301 Moved Permanently", MirrorUrl(path));
         },
         "return 301 http://" + m_pMirror->Host() + "$request_uri;", "", ""},
        {"found on an https host with a certificate nobody trusts",
         [&](CScriptedHttpServer& s, const std::string& path) { s.SetRedirect(path, "302 Found", TlsUrl(path)); },
         "return 302 https://" + m_pTls->Host() + "$request_uri;",
         "velmor update: 下载失败: 无法得到文件信息.c25: SSL certificate problem: ... (TLS, redirected from URL)",
         skipped + "SSL certificate problem: ... (TLS, redirected from URL)"},
        {"a list saved with a byte-order mark",
         [&](CScriptedHttpServer& s, const std::string& path) { s.SetBody(path, kByteOrderMark + m_plain[path]); },
         "alias " + root + "/variants/UpdateVersion.ini;", "", "-"},
    };
    for (const Answer& answer : answers) {
        for (const char* path : {kListPath, kPatchPath}) {
            const bool list = path == std::string(kListPath);
            const std::string& end = list ? answer.listEnd : answer.patchEnd;
            if (end == "-") continue;
            {
                SCOPED_TRACE(std::string("scripted server, ") + answer.name + ", " + path);
                CScriptedHttpServer host(root);
                answer.scripted(host, path);
                ExpectRun(host.Host(), path, end);
            }
            {
                SCOPED_TRACE(std::string("nginx, ") + answer.name + ", " + path);
                CNginxServer host([&](uint16_t port) { return NginxSite(port, root, path, answer.nginx); });
                ExpectRun(host.Host(), path, list || answer.nginxPatchEnd.empty() ? end : answer.nginxPatchEnd);
            }
        }
    }
}

}  // namespace
}  // namespace e2e
