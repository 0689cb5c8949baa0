// The operators' guide of the README, run as written: its commands from four
// game builds to a player on the newest patch, signed releases among them,
// served by nginx with the README's own server block.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/GameFolder.h"
#include "tests/e2e/ReadmeBlocks.h"
#include "tests/support/NginxServer.h"

namespace e2e {
namespace {

using testsupport::CNginxServer;
using testsupport::CTempFolder;

// The host and web root the guide's commands and server block name; both are swapped for nginx's
// address and a temporary folder.
constexpr const char* kGuideHost = "patch.example.com";
constexpr const char* kGuideRoot = "/srv/velmor-host";

// Four releases: each changes, adds and retires pack files and loose files.
GameVersion Release(int number) {
    GameVersion release;
    for (int i = 0; i < 12; ++i) {
        std::string name = "maps/area" + std::to_string(i % 3) + "/tile" + std::to_string(i) + ".dat";
        // Tile i changes in every release from i % 4 + 1 on.
        int edition = std::max(1, number - i % 4);
        // Size and seed both follow the edition: tile 5 in release 4 has edition max(1, 4 - 1) =
        // 3, so 300 + 205 + 51 = 556 bytes from seed 305.
        release.packed[name] = NoiseBytes(static_cast<size_t>(300 + 41 * i + 17 * edition), 100 * edition + i);
    }
    // The name carries the release number, so each release adds one file and drops the previous
    // release's.
    release.packed["地图/第" + std::to_string(number) + "版.bin"] = NoiseBytes(500, number);
    // Present in releases 1 and 2 only, so the third patch must remove it.
    if (number < 3) release.packed["retired/old.bin"] = "only in the first releases";
    // A script that exits 0, which differs per release only in its last line.
    release.loose["Game.exe"] = "#!/bin/sh\nexit 0\n# release " + std::to_string(number) + "\n";
    release.loose["docs/readme.txt"] = "release " + std::to_string(number);
    // The same bytes from release 2 on, so only the second patch adds it.
    if (number >= 2) release.loose["bin/added.dll"] = NoiseBytes(20000, 7);
    return release;
}

void WriteBuild(const std::string& folder, const GameVersion& release) {
    for (const auto& [path, bytes] : release.packed) testsupport::WriteFile(folder + "/pack/" + path, bytes);
    for (const auto& [path, bytes] : release.loose) testsupport::WriteFile(folder + "/loose/" + path, bytes);
}

// Fails instead of skipping when nginx is missing, so the guide is never silently left untested.
TEST(PublishingGuide, TheReadmeCommandsBringAPlayerFromTheBaseInstallationToTheLastBuild) {
    ASSERT_TRUE(CNginxServer::IsAvailable()) << "scripts/install-deps installs nginx-light";
    std::string commands = ReadmeBlock("Publishing a game", "sh");
    std::string serverBlock = ReadmeBlock("Publishing a game", "nginx");
    ASSERT_NE(commands, "");
    ASSERT_NE(serverBlock, "");

    CTempFolder work;
    const std::string root = work / "host";
    // The README's block listens on port 80; the @PORT@ placeholder is filled with the port nginx
    // is given.
    ASSERT_TRUE(ReplaceAll(serverBlock, "listen 80;", "listen 127.0.0.1:@PORT@;"));
    ASSERT_TRUE(ReplaceAll(serverBlock, kGuideRoot, root));
    // The factory copies the block on each call, so the placeholder is still there whenever nginx
    // asks for the block again.
    CNginxServer nginx([&serverBlock](uint16_t port) {
        std::string block = serverBlock;
        ReplaceAll(block, "@PORT@", std::to_string(port));
        return block;
    });
    ASSERT_TRUE(ReplaceAll(commands, kGuideRoot, root));
    // Runs after nginx has started, because Host() holds the port nginx was given.
    ASSERT_TRUE(ReplaceAll(commands, kGuideHost, nginx.Host()));

    for (int number = 1; number <= 4; ++number) WriteBuild(work / ("build-" + std::to_string(number)), Release(number));
    // Points the patch host and the news link at nginx; the news page written next is the one
    // host-check reports.
    testsupport::WriteFile(work / "servers.txt",
                           "magic: yes\ngroup: 电信区\n  server: 电信一服\n    patch-host: " + nginx.Host() +
                               "\n    game-address: 10.0.0.1\nlink: http://" + nginx.Host() + "/news/big.html\n");
    testsupport::WriteFile(root + "/news/big.html", "<html><body>新版本</body></html>");
    testsupport::WriteFile(work / "guide.sh", commands);

    // With bash -e, the first failing command ends the script with a nonzero status; the built
    // tools come first on PATH.
    CommandResult run =
        RunCommand("cd " + work.Path() + " && PATH=" + testsupport::BuildFolder() + "/tools:$PATH bash -e guide.sh");
    ASSERT_EQ(run.status, 0) << run.output;
    // host-check proved the host: three patches read whole, the news page with its charset.
    EXPECT_NE(run.output.find(nginx.Host() + ": "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(", 0 FAIL"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ok   http://" + nginx.Host() +
                              "/news/big.html: news page, Content-Type 'text/html; charset=utf-8'\n"),
              std::string::npos)
        << run.output;
    // Needs an ok line for at least one of patches 2 to 4.
    EXPECT_EQ(
        std::regex_search(run.output, std::regex("ok +http://[^ ]*/pv000[234]\\.patch.*as the signed list names it")),
        true)
        << run.output;
    EXPECT_NE(run.output.find("UpdateVersion.ini: signed by key "), std::string::npos) << run.output;

    const std::string player = work / "player";
    EXPECT_EQ(RecordValue(player, "CurrentVersion"), "4");
    GameVersion last = Release(4);
    // The player also holds the updater file and the public key that the guide's commands
    // produced, not only the release-4 build.
    last.loose["updater.uif"] = testsupport::ReadFile(work / "release-1/updater.uif");
    last.loose["velmor.pub"] = testsupport::ReadFile(work / "release.pub");
    GameContent expected = ExpectedContent(last);
    GameContent actual = ReadGameContent(player);
    // An empty error means the player folder could be read whole before packed and loose files are
    // compared.
    EXPECT_EQ(actual.error, "");
    EXPECT_EQ(DescribeDifference(expected.packed, actual.packed), "");
    EXPECT_EQ(DescribeDifference(expected.loose, actual.loose), "");
}

}  // namespace
}  // namespace e2e
