// velmor pack on real folders, and the merge's short-write handling under a file
// size limit (writes past it fail as on a full disk).
#include <gtest/gtest.h>

#include "platform/ProfileFile.h"
#include "tests/pack/PackFixture.h"
#include "tests/support/GbkText.h"
#include "tests/support/TempFolder.h"

using namespace packtest;
using testsupport::BuildFolder;
using testsupport::CTempFolder;
using testsupport::Gbk;
using testsupport::ReadFile;
using testsupport::RunShell;
using testsupport::WriteFile;

namespace {

// Runs `velmor pack ARGS --folder DIR`; stdout and stderr land in the folder.
int Velmor(const CTempFolder& folder, const std::string& args, const std::string& limit = "") {
    // The tool's stdout and stderr go to files in the folder rather than a pipe, so each check can
    // read them after the run; the > redirection truncates both on every call, so a test must read
    // them before the next Velmor call.
    std::string command = BuildFolder() + "/tools/velmor pack " + args + " --folder '" + folder.Path() + "' >'" +
                          folder.Path() + "/out' 2>'" + folder.Path() + "/err'";
    // With a limit, the command runs under bash with SIGXFSZ ignored, so a write past ulimit -f
    // (1024-byte blocks in bash, so 64 is 64 KiB) returns an error to the tool instead of killing
    // it.
    if (!limit.empty()) command = "bash -c \"trap '' XFSZ; ulimit -f " + limit + "; " + command + "\"";
    return RunShell(command);
}

// Reads the StartUpdate key of the Version section in the folder's Version.ini; the short-write
// test below expects it to come back empty.
std::string Marker(const CTempFolder& folder) {
    return platform::GetProfileString(folder / "Version.ini", "Version", "StartUpdate");
}

}  // namespace

TEST(PackTool, ListVerifyAndCatReadThePack) {
    CTempFolder folder;
    // Each region in data.vaf holds its bytes plus one trailing zero byte: Town.bin takes [0,6),
    // b.bin [6,10) and the 4-byte gap [10,15). That is why verify reports 15 bytes and the gap is
    // listed as old at offset 10.
    CPackBuilder().File("Maps\\Town.bin", std::string("to\0wn", 5)).File("b.bin", "bee").Gap(4).Write(folder.Path());
    ASSERT_EQ(Velmor(folder, "list"), 0);
    std::string listing = ReadFile(folder / "out");
    EXPECT_NE(listing.find("Town.bin  offset 0  size 5"), std::string::npos) << listing;
    EXPECT_NE(listing.find("old  offset 10  size 4"), std::string::npos) << listing;
    ASSERT_EQ(Velmor(folder, "verify"), 0) << ReadFile(folder / "err");
    EXPECT_EQ(ReadFile(folder / "out"), "ok: 2 files, 1 rest space regions, data.vaf 15 bytes\n");
    // The lookup ignores case and accepts / for the pack's backslash separator.
    ASSERT_EQ(Velmor(folder, "cat maps/town.BIN"), 0);
    EXPECT_EQ(ReadFile(folder / "out"), std::string("to\0wn", 5));
    // The shell folds the doubled backslash, so the tool receives maps, one backslash and nothing;
    // an unknown name exits with 1.
    EXPECT_EQ(Velmor(folder, "cat maps\\\\nothing"), 1);
    EXPECT_NE(ReadFile(folder / "err").find("no file"), std::string::npos);
}

// Pack names are GBK; the command line is UTF-8 both ways.
TEST(PackTool, ListAndCatSpeakUtf8ForGbkNames) {
    CTempFolder folder;
    // The second name is not GBK text, so it exercises the listing's escape of a raw byte.
    CPackBuilder().File(Gbk("地图\\某城.bin"), "town").File("odd\xFF.bin", "odd").Write(folder.Path());
    ASSERT_EQ(Velmor(folder, "list"), 0);
    std::string listing = ReadFile(folder / "out");
    // Folders are listed on their own lines ending in /, with their files indented beneath and
    // names converted from GBK to UTF-8.
    EXPECT_NE(listing.find("  地图/\n    某城.bin  offset 0"), std::string::npos) << listing;
    EXPECT_NE(listing.find("odd\\xFF.bin  offset"), std::string::npos) << listing;
    ASSERT_EQ(Velmor(folder, "cat '地图/某城.bin'"), 0) << ReadFile(folder / "err");
    EXPECT_EQ(ReadFile(folder / "out"), "town");
    // This UTF-8 name has no GBK spelling, so cat exits with 1 and says so.
    EXPECT_EQ(Velmor(folder, "cat '\xED\x95\x9C.bin'"), 1);
    EXPECT_NE(ReadFile(folder / "err").find("cannot hold it"), std::string::npos) << ReadFile(folder / "err");
}

TEST(PackTool, VerifyNamesTheFirstConflict) {
    CTempFolder folder;
    // Record places b.bin at offset 2 with size 1 and writes no data for it; with the trailing
    // zero bytes, a.bin spans [0,+6) and b.bin [2,+2), so they overlap.
    CPackBuilder().File("a.bin", "12345").Record("b.bin", 2, 1).Write(folder.Path());
    EXPECT_EQ(Velmor(folder, "verify"), 1);
    EXPECT_EQ(ReadFile(folder / "err"), "velmor pack: a.bin [0, +6) overlaps b.bin [2, +2)\n");
    // These three bytes are not a pack header, so verify reports data.vah as damaged under its
    // full path.
    WriteFile(folder / "data.vah", "VAH");
    EXPECT_EQ(Velmor(folder, "verify"), 1);
    EXPECT_EQ(ReadFile(folder / "err"),
              "velmor pack: " + folder / "data.vah" + " is damaged: not a game pack header\n");
    // A header whose FileCount disagrees with its tree is no sound pack.
    CPackBuilder().File("a.bin", "12345").File("b.bin", "bee").Count(1918986113).Write(folder.Path());
    EXPECT_EQ(Velmor(folder, "verify"), 1);
    EXPECT_EQ(ReadFile(folder / "err"),
              "velmor pack: data.vah says FileCount 1918986113, but its tree holds 2 files\n");
    // Each verb names the file that is not there, not the pack as a whole.
    CTempFolder empty;
    // An empty folder has no data.vah, and each verb reports that file by its full path.
    for (const char* verb : {"list", "verify", "delete"}) {
        EXPECT_EQ(Velmor(empty, verb), 1) << verb;
        EXPECT_EQ(ReadFile(empty / "err"), "velmor pack: " + empty / "data.vah" + ": no such file\n") << verb;
    }
}

TEST(PackTool, MergeAndDeleteKeepTheMarkerInVersionIni) {
    CTempFolder folder;
    CPackBuilder().File("a.bin", "old").File("b.bin", "bbb").Write(folder.Path());
    // Without update.vah, the merge fails with two lines: the updater's own message and the
    // missing file's path.
    EXPECT_EQ(Velmor(folder, "merge"), 1);
    EXPECT_EQ(ReadFile(folder / "err"),
              "velmor pack: update 找不到文件.c40\nvelmor pack: " + folder / "update.vah" + ": no such file\n");
    // Writes update.vah and update.vaf; A.BIN replaces a.bin, matched regardless of case, and the
    // pack keeps the update's spelling.
    CPackBuilder().File("A.BIN", "new!").Write(folder.Path(), "update");
    ASSERT_EQ(Velmor(folder, "merge"), 0) << ReadFile(folder / "err");
    EXPECT_EQ(Marker(folder), "UPDATE_END");
    ExpectPack(folder.Path(), {{"A.BIN", "new!"}, {"b.bin", "bbb"}});
    // delete.lst lists the names to remove, one per line.
    WriteFile(folder / "delete.lst", "b.bin\n");
    ASSERT_EQ(Velmor(folder, "delete"), 0) << ReadFile(folder / "err");
    EXPECT_EQ(Marker(folder), "UPDATE_END");
    ExpectPack(folder.Path(), {{"A.BIN", "new!"}});
    // With the game header gone, the merge fails and leaves UPDATE_START in Version.ini, where the
    // successful merge and delete above ended at UPDATE_END.
    std::remove((folder / "data.vah").c_str());
    EXPECT_EQ(Velmor(folder, "merge"), 1);
    EXPECT_EQ(ReadFile(folder / "err"),
              "velmor pack: data 找不到文件.c39\nvelmor pack: " + folder / "data.vah" + ": no such file\n");
    EXPECT_EQ(Marker(folder), "UPDATE_START");
}

TEST(PackTool, AShortWriteDuringACopyIsAnUpdateFailure) {
    CTempFolder folder;
    CPackBuilder().File("a.bin", "a").Write(folder.Path());
    // big.bin puts 200000 bytes in update.vaf, far past the 64 KiB limit, so the copy into
    // data.vaf is cut short; the pack's header must stay as it was, the marker empty and
    // update.vaf in place.
    CPackBuilder().File("b.bin", "b").File("big.bin", std::string(200000, 'x')).Write(folder.Path(), "update");
    std::string header = ReadFile(folder / "data.vah");
    EXPECT_EQ(Velmor(folder, "merge", "64"), 1);
    EXPECT_EQ(ReadFile(folder / "err"),
              "velmor pack: 更新错误: update failc45\nvelmor pack: " + folder / "data.vaf" + " cannot be written\n");
    EXPECT_EQ(ReadFile(folder / "data.vah"), header);
    EXPECT_EQ(Marker(folder), "");
    EXPECT_TRUE(testsupport::Exists(folder / "update.vaf"));
}

TEST(PackTool, AShortWriteOfTheHeaderLeavesTheOldHeaderWhole) {
    CTempFolder folder;
    CPackBuilder game;
    // 4000 entries with long names push data.vah past 64 KiB, so the small data copy fits under
    // the limit but rewriting the header does not.
    for (int i = 0; i < 4000; ++i) game.File("files\\some-longer-name-" + std::to_string(i), "x");
    game.Write(folder.Path());
    CPackBuilder().File("files\\some-longer-name-7", "new").Write(folder.Path(), "update");
    std::string header = ReadFile(folder / "data.vah");
    ASSERT_GT(header.size(), 64u * 1024u);
    EXPECT_EQ(Velmor(folder, "merge", "64"), 1);
    EXPECT_EQ(ReadFile(folder / "err"),
              "velmor pack: 更新错误: saveheaderc46\nvelmor pack: " + folder / "data.vah" + " cannot be written\n");
    // The failed header write leaves the old data.vah byte for byte, the marker at UPDATE_START
    // and update.vah in place.
    EXPECT_EQ(ReadFile(folder / "data.vah"), header);
    EXPECT_EQ(Marker(folder), "UPDATE_START");
    EXPECT_TRUE(testsupport::Exists(folder / "update.vah"));
}
