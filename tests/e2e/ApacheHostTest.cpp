// The README's Apache site, run as written: a player's installation brought
// through three patches by Apache, one request per file; and the trap the
// README warns of, compression forced on every answer, named by the launcher.
#include <gtest/gtest.h>

#include "tests/e2e/GameFolder.h"
#include "tests/e2e/PatchLadder.h"
#include "tests/e2e/ReadmeBlocks.h"
#include "tests/support/ApacheServer.h"

namespace e2e {
namespace {

using testsupport::CApacheServer;
using testsupport::CTempFolder;

// The document root as the guide's block spells it, replaced below by the ladder's host root.
constexpr const char* kGuideRoot = "/srv/velmor-host";

TEST(ApacheHost, TheReadmeSiteServesAWholeUpdateAndForcedCompressionIsNamed) {
    ASSERT_TRUE(CApacheServer::IsAvailable()) << "scripts/install-deps installs apache2";
    std::string site = ReadmeBlock("Real servers and caches", "apache");
    ASSERT_NE(site, "");
    CTempFolder work;
    CPatchLadder ladder(work / "game-arguments");
    const std::string root = ladder.HostRoot();
    testsupport::WriteFile(root + "/news/big.html", "<html><body>新版本</body></html>");
    CApacheServer::LetServerRead(root);
    // The guide's block listens on port 80; the placeholder lets each server be given its own
    // port.
    ASSERT_TRUE(ReplaceAll(site, "<VirtualHost *:80>", "<VirtualHost *:@PORT@>"));
    ASSERT_TRUE(ReplaceAll(site, kGuideRoot, root));
    // Turns a configuration text into a function from a port to that text with the placeholder
    // filled in.
    auto serve = [](const std::string& text) {
        return [text](uint16_t port) {
            std::string block = text;
            ReplaceAll(block, "@PORT@", std::to_string(port));
            return block;
        };
    };
    CApacheServer apache(serve(site));

    CommandResult checked = RunCommand(Velmor() + " host-check " + apache.Host());
    EXPECT_EQ(checked.status, 0) << checked.output;
    // The host check must report four passing checks and nothing else.
    EXPECT_NE(checked.output.find(apache.Host() + ": 4 ok, 0 notes, 0 FAIL"), std::string::npos) << checked.output;
    // The list is marked for caches; the news pages say their charset.
    CommandResult head = RunCommand("curl -sI http://" + apache.Host() + "/velmor/UpdateVersion.ini http://" +
                                    apache.Host() + "/news/big.html");
    EXPECT_NE(head.output.find("Cache-Control: no-cache"), std::string::npos) << head.output;
    EXPECT_NE(head.output.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << head.output;

    const std::string game = work / "game";
    CopyFolder(ladder.Installation(), game);
    // Earlier log lines come from the checks above and are left out of the comparison.
    const size_t before = apache.AccessLog().size();
    CommandResult run = RunCommand(Velmor() + " update --no-start --folder '" + game + "' --host " + apache.Host());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(DifferenceFrom(ladder.Release(CPatchLadder::kLast), game), "");
    // One request per file: the list, each patch's HEAD (no body), each patch.
    std::vector<std::string> log = apache.AccessLog();
    std::vector<std::string> requests(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
    // Each log line reads method, path, status and body size; the list's size is that of the
    // published file.
    std::vector<std::string> expectedRequests = {
        "GET /velmor/UpdateVersion.ini 200 " +
        std::to_string(testsupport::ReadFile(root + "/velmor/UpdateVersion.ini").size())};
    // Order matters: the list, then HEAD for patches 2 to 4, then GET for each, as EXPECT_EQ
    // compares the whole sequence.
    for (const char* method : {"HEAD", "GET"}) {
        for (int patch = 2; patch <= 4; ++patch) {
            std::string path = "/velmor/patch/pv000" + std::to_string(patch) + ".patch";
            // A HEAD answer has no body, so its logged size is 0.
            std::string size = method[0] == 'H' ? "0" : std::to_string(testsupport::ReadFile(root + path).size());
            expectedRequests.push_back(std::string(method) + " " + path + " 200 " + size);
        }
    }
    EXPECT_EQ(requests, expectedRequests);

    // The same site with compression forced on every answer.
    std::string forced = site;
    // Swaps the block's exemption from compression for deflate forced on every answer.
    ASSERT_TRUE(ReplaceAll(forced, "SetEnv no-gzip 1", "SetOutputFilter DEFLATE\n    SetEnv force-gzip 1"));
    CApacheServer compressing(serve(forced));
    const std::string player = work / "player";
    CopyFolder(ladder.Installation(), player);
    CommandResult refused =
        RunCommand(Velmor() + " update --no-start --folder '" + player + "' --host " + compressing.Host());
    // The launcher must fail on the first patch and name the encoding and the URL in its message.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("velmor update: 下载失败: 无法打开服务器文件.c30: Content-Encoding gzip: the host "
                                  "sends the file encoded, not as it was published (http://" +
                                  compressing.Host() + "/velmor/patch/pv0002.patch)\n"),
              std::string::npos)
        << refused.output;
    // The refused update leaves the installation as it was: still version 1 and no first patch on
    // disk.
    EXPECT_EQ(RecordValue(player, "CurrentVersion"), "1");
    EXPECT_FALSE(testsupport::Exists(player + "/pv0002.patch"));
}

}  // namespace
}  // namespace e2e
