/*
 * Drives the built velmor tool as a child process and checks what its mkpack, mkpatch and
 * mkinstall commands write or refuse. Helpers run shell commands through testsupport and capture
 * output and exit status. They also build game folders holding a pack plus loose files, and read
 * single pack entries back with pack cat. The tests check that names inside pack headers and
 * delete.lst are stored in GBK, while zip entry names stay UTF-8 with the UTF-8 flag set. Each
 * refusal is checked for its message and exit status 1, and for leaving no pack, archive or
 * changed version list behind.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/ProfileFile.h"
#include "tests/support/GbkText.h"
#include "tests/support/TempFolder.h"

using testsupport::CTempFolder;

namespace {

// Every test runs this binary under the build folder as a separate process rather than calling the
// tool's code directly.
std::string Velmor() { return testsupport::BuildFolder() + "/tools/velmor"; }

// The exit status is stored only when a pointer is given, so callers that only want the text can
// leave it out.
std::string Capture(const std::string& command, int* status = nullptr) {
    testsupport::CommandResult result = testsupport::RunCommand(command);
    if (status) *status = result.status;
    return result.output;
}

// Both stdout and stderr are redirected away, so only the shell's exit status comes back.
int RunQuiet(const std::string& command) { return testsupport::RunShell(command + " >/dev/null 2>&1"); }

// A game folder with loose files and a pack made from `packed`.
void MakeGame(const CTempFolder& base, const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& packed,
              const std::vector<std::pair<std::string, std::string>>& loose) {
    // Packed files go to a sibling NAME-src tree, so mkpack reads from a folder apart from the
    // game folder it writes into.
    std::string source = base / (name + "-src");
    for (const auto& [path, bytes] : packed) testsupport::WriteFile(source + "/" + path, bytes);
    // The game folder is created first because mkpack writes data.vah and data.vaf into --folder;
    // the fixed --stamp 5 gives every game built here the same stamp.
    testsupport::RunShell("mkdir -p " + base / name);
    // ASSERT_EQ inside a void helper returns only from this helper, so a failed mkpack skips the
    // loose files while the calling test keeps running.
    ASSERT_EQ(RunQuiet(Velmor() + " mkpack --from " + source + " --folder " + base / name + " --stamp 5"), 0);
    // Loose files are written after mkpack has run, so they sit beside the pack without being
    // packed.
    for (const auto& [path, bytes] : loose) testsupport::WriteFile(base / name + "/" + path, bytes);
}

std::string PackFile(const std::string& folder, const std::string& path) {
    // Single quotes pass paths such as maps\a.bin to velmor with the backslash intact.
    return Capture(Velmor() + " pack cat '" + path + "' --folder " + folder);
}

// A name record of a pack header: its length with the zero, the bytes, the zero.
std::string NameRecord(const std::string& name) {
    std::string record;
    // The length counts the terminating zero, so a 4-byte name gives 5.
    uint32_t length = static_cast<uint32_t>(name.size() + 1);
    // The length is emitted least significant byte first: 5 becomes 05 00 00 00.
    for (int i = 0; i < 4; ++i) record += static_cast<char>((length >> (8 * i)) & 0xFF);
    // std::string(1, '\0') is needed because appending a "\0" literal would add no bytes.
    return record + name + std::string(1, '\0');
}

// Plain substring search, used on binary headers as well as on text output.
bool Holds(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

}  // namespace

TEST(Mkpack, WritesNamesInGbkAndRefusesNamesGbkCannotHold) {
    CTempFolder base;
    testsupport::WriteFile(base / "src/地图/某城.bin", "town");
    testsupport::WriteFile(base / "src/淺.txt", "shallow");
    testsupport::WriteFile(base / "src/plain.bin", "plain");
    int status = 0;
    // base.Path() is the output folder and also the parent of src, so data.vah lands next to the
    // source tree.
    std::string output = Capture(Velmor() + " mkpack --from " + base / "src" + " --folder " + base.Path(), &status);
    ASSERT_EQ(status, 0) << output;
    std::string header = testsupport::ReadFile(base / "data.vah");
    // Folder and file name are each checked as a separate record, in GBK with the length prefix
    // NameRecord builds.
    for (const char* name : {"地图", "某城.bin", "淺.txt"}) {
        EXPECT_TRUE(Holds(header, NameRecord(testsupport::Gbk(name)))) << name;
        // The UTF-8 spelling must appear nowhere in the header, so the names are converted rather
        // than stored as given.
        EXPECT_FALSE(Holds(header, name)) << name << " in UTF-8";
    }
    // Asking for the UTF-8 path still finds the entry, so pack cat converts the requested name the
    // same way before looking it up.
    EXPECT_EQ(PackFile(base.Path(), "地图/某城.bin"), "town");

    // Each case gives a label for SCOPED_TRACE, a bad file name, and the text that must follow its
    // path relative to src.
    struct Case {
        const char* what;
        std::string name;
        const char* reason;
    } cases[] = {
        {"outside GBK", "\xED\x95\x9C.bin", "GBK, the game's code page, cannot hold this name"},
        {"not UTF-8", testsupport::Gbk("表") + ".bin", "the name is not UTF-8"},
        {"a backslash", "a\\b.bin", "a pack name cannot hold '\\'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh game folder for each case keeps one refusal's leftovers from affecting the next.
        CTempFolder game;
        // ok.bin is a valid sibling, so if the bad name were skipped instead of refused, a pack
        // would be written and the Exists checks would fail.
        testsupport::WriteFile(game / "src/sub/ok.bin", "ok");
        testsupport::WriteFile(game / ("src/sub/" + c.name), "x");
        output = Capture(Velmor() + " mkpack --from " + game / "src" + " --folder " + game.Path(), &status);
        EXPECT_EQ(status, 1);
        // The message starts with the path relative to src, for example sub/a\b.bin: a pack name
        // cannot hold '\'.
        EXPECT_TRUE(Holds(output, "sub/" + c.name + ": " + c.reason)) << output;
        // Neither half of the pack may remain after a refusal.
        EXPECT_FALSE(testsupport::Exists(game / "data.vah"));
        EXPECT_FALSE(testsupport::Exists(game / "data.vaf"));
    }
}

TEST(Mkpack, FollowsLinksToFilesInsideTheSourceAndRefusesOthers) {
    CTempFolder base;
    testsupport::WriteFile(base / "src/real.bin", "real bytes");
    testsupport::WriteFile(base / "outside.bin", "elsewhere");
    // ../real.bin resolves from src/maps, so the link points at src/real.bin, which is inside the
    // source tree.
    ASSERT_EQ(
        testsupport::RunShell("mkdir " + base / "src/maps" + " && ln -s ../real.bin " + base / "src/maps/alias.bin"),
        0);
    int status = 0;
    std::string output = Capture(Velmor() + " mkpack --from " + base / "src" + " --folder " + base.Path(), &status);
    ASSERT_EQ(status, 0) << output;
    // The followed link is reported with both paths relative to src.
    EXPECT_TRUE(Holds(output, "followed the link maps/alias.bin to real.bin")) << output;
    // The link's own path becomes a pack entry holding the target's bytes, next to the target's
    // own entry.
    EXPECT_EQ(PackFile(base.Path(), "maps/alias.bin"), "real bytes");
    EXPECT_EQ(PackFile(base.Path(), "real.bin"), "real bytes");

    struct Case {
        const char* what;
        const char* make;  // run in the source folder
        const char* reason;
    } cases[] = {
        {"outside", "ln -s ../outside.bin away.bin", "away.bin: a symbolic link to "},
        {"folder", "mkdir dir && ln -s dir dirlink", "dirlink: a symbolic link to something other than a file"},
        {"dangling", "ln -s nothing.bin gone.bin", "gone.bin: a symbolic link that leads nowhere"},
        {"fifo", "mkfifo pipe", "pipe: neither a file nor a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempFolder game;
        testsupport::WriteFile(game / "src/ok.bin", "ok");
        // outside.bin really exists, so the outside link is refused for where it leads, not
        // because it dangles.
        testsupport::WriteFile(game / "outside.bin", "elsewhere");
        // Each offender is created by a shell command run inside src, so relative link targets
        // resolve against src.
        ASSERT_EQ(testsupport::RunShell("cd " + game / "src" + " && " + c.make), 0);
        output = Capture(Velmor() + " mkpack --from " + game / "src" + " --folder " + game.Path(), &status);
        EXPECT_EQ(status, 1);
        // The outside reason stops after "to ", so the check does not depend on how the target
        // path is printed.
        EXPECT_TRUE(Holds(output, c.reason)) << output;
        EXPECT_FALSE(testsupport::Exists(game / "data.vah"));
    }
}

TEST(Mkpatch, KeepsPackNamesInGbkAndArchiveNamesInMarkedUtf8) {
    CTempFolder base;
    // 旧/梅.bin is only in the old pack, so the patch has to list it in delete.lst.
    MakeGame(base, "old", {{"地图/某城.bin", "old town"}, {"旧/梅.bin", "gone"}}, {});
    // The new game also has a loose file under a non-ASCII folder, so the archive holds a UTF-8
    // entry name outside the pack.
    MakeGame(base, "new", {{"地图/某城.bin", "new town"}, {"新/淺.bin", "new"}}, {{"说明/读我.txt", "read me"}});
    int status = 0;
    // status is captured by reference, so each call leaves its exit code there for the checks that
    // follow.
    auto mkpatch = [&](const char* number) {
        return Capture(Velmor() + " mkpatch --old " + base / "old" + " --new " + base / "new" + " --number " + number +
                           " --out " + base / "root",
                       &status);
    };
    std::string output = mkpatch("2");
    ASSERT_EQ(status, 0) << output;
    // Archives go to OUT/velmor/patch with the number padded to four digits: 2 becomes
    // pv0002.patch.
    std::string archive = base / "root/velmor/patch/pv0002.patch";
    // Python's zipfile lists each name with the archive's UTF-8 mark.
    const char* script =
        "import sys, zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.flag_bits & 0x800)\n";
    testsupport::WriteFile(base / "list.py", script);
    // 0x800 is the zip general-purpose flag for UTF-8 names, so 2048 on each line means every
    // entry is marked; the expected text also fixes the order: loose files, update.vah,
    // update.vaf, delete.lst.
    EXPECT_EQ(Capture("python3 " + base / "list.py" + " " + archive),
              "说明/读我.txt 2048\nupdate.vah 2048\nupdate.vaf 2048\ndelete.lst 2048\n");
    // delete.lst holds pack paths in GBK, with a backslash between folder and file and each line
    // ended by CRLF.
    EXPECT_EQ(Capture("unzip -p " + archive + " delete.lst"), testsupport::Gbk("旧\\梅.bin") + "\r\n");
    // update.vah inside the archive must use the same GBK name records as a pack made by mkpack.
    std::string header = Capture("unzip -p " + archive + " update.vah");
    for (const char* name : {"地图", "某城.bin", "新", "淺.bin"})
        EXPECT_TRUE(Holds(header, NameRecord(testsupport::Gbk(name)))) << name;

    // A loose file whose name the game's code page cannot hold is refused.
    testsupport::WriteFile(base / "new/\xED\x95\x9C.txt", "x");
    // Number 3 is the next free level after pv0002, so the refusal here comes from the loose
    // file's name and not from the number rules.
    output = mkpatch("3");
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Holds(output, "loose file \xED\x95\x9C.txt: GBK, the game's code page, cannot hold this name"))
        << output;
    EXPECT_FALSE(testsupport::Exists(base / "root/velmor/patch/pv0003.patch"));

    // A pack name ending in a GBK lead byte would take the separator after it in
    // delete.lst; such a pack is refused rather than patched under other paths.
    const std::string one("\x01\0\0\0", 4);
    const std::string zero(4, '\0');
    // Magic, stamp, file count, block; the root with one file (offset, size, extra),
    // no folders; no rest space, nothing wasted.
    std::string unpathable = "VAH" + zero + one + std::string(40, '\0') + NameRecord("root") + one +
                             NameRecord("x\xB1") + zero + zero + one + zero + zero + zero + zero;
    // The hand-built header replaces the old game's pack, so mkpatch meets the name while reading
    // the old side.
    testsupport::WriteFile(base / "old/data.vah", unpathable);
    // A small data.vaf is written next to the header so that the pack pair is complete.
    testsupport::WriteFile(base / "old/data.vaf", std::string("a\0", 2));
    // The loose file refused in the previous step is removed, so only the pack name can cause this
    // refusal.
    std::remove((base / "new/\xED\x95\x9C.txt").c_str());
    output = mkpatch("3");
    EXPECT_EQ(status, 1);
    // The offending byte is printed escaped as \xB1 rather than as a raw byte.
    EXPECT_TRUE(Holds(output, "data.vah holds a name that no pack path can carry: x\\xB1")) << output;
    EXPECT_FALSE(testsupport::Exists(base / "root/velmor/patch/pv0003.patch"));
}

TEST(Mkpatch, CarriesChangedLooseFilesPackChangesAndDeletions) {
    CTempFolder base;
    // Compared with the new game below, the old one has changed, unchanged, removed and added
    // entries, both packed and loose.
    MakeGame(base, "old", {{"maps/a.bin", "old a"}, {"maps/same.bin", "same"}, {"gone.bin", "bye"}},
             {{"Game.exe", "game 1"}, {"docs/readme.txt", "same text"}, {"Version.ini", "[Version]\n"}});
    // updater.uif and the two .resume files are new loose files that the listing below shows are
    // kept out of the archive.
    MakeGame(base, "new", {{"maps/a.bin", "new a!"}, {"maps/same.bin", "same"}, {"maps/new.bin", "fresh"}},
             {{"Game.exe", "game 2"},
              {"docs/readme.txt", "same text"},
              {"Version.ini", "[Version]\nx=1\n"},
              {"updater.uif", "uif"},
              {"pv0003.patch.resume", "Kept=100\n"},
              {"new_updater.exe.resume.partial", "Kept=100\n"},
              {"extra/new.txt", "n"}});
    int status = 0;
    std::string output = Capture(
        Velmor() + " mkpatch --old " + base / "old" + " --new " + base / "new" + " --number 2 --out " + base / "root",
        &status);
    ASSERT_EQ(status, 0) << output;
    std::string listing = Capture("unzip -Z1 " + base / "root/velmor/patch/pv0002.patch");
    // Only the changed Game.exe and the new extra/new.txt are carried; the unchanged readme, the
    // changed Version.ini, updater.uif and the resume files stay out.
    EXPECT_EQ(listing, "Game.exe\nextra/new.txt\nupdate.vah\nupdate.vaf\ndelete.lst\n");
    // gone.bin sits at the pack root, so its deletion line has no separator.
    EXPECT_EQ(Capture("unzip -p " + base / "root/velmor/patch/pv0002.patch delete.lst"), "gone.bin\r\n");
    std::string list = base / "root/velmor/UpdateVersion.ini";
    // A list created from scratch gets CheckVersion 2, UpdaterVersion 9 and PatchFileVersion equal
    // to --number.
    EXPECT_EQ(platform::GetProfileString(list, "Version", "CheckVersion"), "2");
    EXPECT_EQ(platform::GetProfileString(list, "Version", "UpdaterVersion"), "9");
    EXPECT_EQ(platform::GetProfileString(list, "Version", "PatchFileVersion"), "2");

    // The update pack holds exactly the new and changed entries.
    std::string unpacked = base / "unpacked";
    // The update files are renamed to data.vah and data.vaf because pack cat reads a folder's pack
    // under those names.
    ASSERT_EQ(RunQuiet("mkdir -p " + unpacked + " && cd " + unpacked + " && unzip -qo " +
                       base / "root/velmor/patch/pv0002.patch update.vah update.vaf && mv update.vah data.vah && mv "
                              "update.vaf data.vaf"),
              0);
    // pack cat accepts backslash separators here, as well as the slashes used in the earlier
    // tests.
    EXPECT_EQ(PackFile(unpacked, "maps\\a.bin"), "new a!");
    EXPECT_EQ(PackFile(unpacked, "maps\\new.bin"), "fresh");
    // A nonzero status for the unchanged entry shows that it was left out of the update pack.
    EXPECT_NE(RunQuiet(Velmor() + " pack cat 'maps\\same.bin' --folder " + unpacked), 0);
}

// A build's loose files never hold what the launcher keeps in the game folder:
// its record, the game pack, its lock, nor a download's side file.
TEST(Mkinstall, RefusesFilesTheLauncherKeepsItself) {
    // Each name is tried alone in a fresh build, so one refusal cannot hide another.
    for (const char* owned :
         {"Version.ini", "data.vah", ".velmor-updater.lock", "pv0003.patch.resume", "new_updater.exe.resume"}) {
        SCOPED_TRACE(owned);
        CTempFolder base;
        testsupport::WriteFile(base / "build/loose/Game.exe", "game");
        testsupport::WriteFile(base / "build/pack/a.bin", "a");
        // / binds tighter than +, so the loose folder path is built first and the name is appended
        // to it.
        testsupport::WriteFile(base / "build/loose/" + owned, "kept");
        int status = 0;
        std::string output =
            Capture(Velmor() + " mkinstall --from " + base / "build" + " --out " + base / "release", &status);
        EXPECT_EQ(status, 1) << output;
        // The message names the file and the full loose folder it was found in.
        EXPECT_TRUE(
            Holds(output, std::string(owned) + " in " + base / "build/loose" + ": the launcher keeps this file itself"))
            << output;
        // A refused build must not create the release folder at all.
        EXPECT_FALSE(testsupport::Exists(base / "release"));
    }
}

TEST(Mkpatch, UpdatesAnExistingListAndKeepsItsOtherKeys) {
    CTempFolder base;
    MakeGame(base, "old", {{"a.bin", "1"}}, {});
    MakeGame(base, "new", {{"a.bin", "2"}}, {});
    // The existing list uses CRLF lines and UpdaterVersion 10, unlike the 9 that a fresh list
    // gets.
    testsupport::WriteFile(base / "root/velmor/UpdateVersion.ini",
                           "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=3\r\n");
    ASSERT_EQ(RunQuiet(Velmor() + " mkpatch --old " + base / "old" + " --new " + base / "new" + " --number 4 --out " +
                       base / "root"),
              0);
    EXPECT_TRUE(testsupport::Exists(base / "root/velmor/patch/pv0004.patch"));
    // Only PatchFileVersion changes; the CRLF endings, the key order and the other values are kept
    // byte for byte.
    EXPECT_EQ(testsupport::ReadFile(base / "root/velmor/UpdateVersion.ini"),
              "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=4\r\n");
}

// Every refusal leaves the published list and the archives as they were;
// --force publishes what was refused.
TEST(Mkpatch, RefusesNumbersThatBreakTheReleaseUnlessForced) {
    CTempFolder base;
    MakeGame(base, "old", {{"a.bin", "1"}}, {{"Game.exe", "game 1"}});
    MakeGame(base, "new", {{"a.bin", "2"}}, {{"Game.exe", "game 2"}});
    const std::string list = base / "root/velmor/UpdateVersion.ini";
    const std::string published = "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=9\r\nPatchFileVersion=3\r\n";
    // Resets the host to published level 3, a list with PatchFileVersion 3 and an archive
    // pv0003.patch, and wipes whatever a previous --force run wrote.
    auto publishThree = [&] {
        testsupport::RunShell("rm -rf " + base / "root");
        testsupport::WriteFile(list, published);
        testsupport::WriteFile(base / "root/velmor/patch/pv0003.patch", "patch three");
    };
    struct Case {
        const char* what;
        std::string args;
        const char* named;        // the rule and what to pass
        const char* forcedPatch;  // the archive --force writes, or nullptr when even it refuses
    } cases[] = {
        {"existing archive", "--number 3", "pv0003.patch exists: players who applied it would never get the new one",
         "pv0003.patch"},
        {"moving back", "--number 2", "pass --number 4", "pv0002.patch"},
        {"the published level again", "--number 3", "patch 3 is already the published level", "pv0003.patch"},
        {"gap", "--number 7", "pass --number 4", "pv0007.patch"},
        {"below 2", "--number 1", "a base installation is at level 1", "pv0001.patch"},
        {"nothing changed", "--number 4 --new " + base / "old", "hold the same game: the patch would carry nothing",
         "pv0004.patch"},
    };
    // With 3 published, the only accepted number is 4, so both 2 and 7 are told to pass --number
    // 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        publishThree();
        // "root " ends with a space, so the case arguments follow as separate words.
        const std::string command = Velmor() + " mkpatch --old " + base / "old" + " --new " + base / "new" + " --out " +
                                    base / "root " + c.args;
        int status = 0;
        std::string output = Capture(command, &status);
        EXPECT_EQ(status, 1) << output;
        EXPECT_TRUE(Holds(output, c.named)) << output;
        // Every refusal has to mention --force so the operator learns how to override it.
        EXPECT_TRUE(Holds(output, "--force")) << output;
        EXPECT_EQ(testsupport::ReadFile(list), published);
        // ls printing only pv0003.patch shows that the refused run wrote no new archive.
        EXPECT_EQ(Capture("ls " + base / "root/velmor/patch"), "pv0003.patch\n");

        // With --force the same command succeeds and writes the archive named in the case, for
        // example pv0002.patch when moving back.
        output = Capture(command + " --force", &status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(testsupport::Exists(base / "root/velmor/patch/" + c.forcedPatch));
    }

    // A new list starts at 2.
    testsupport::RunShell("rm -rf " + base / "root");
    // Without a list the first patch has to be 2, and even this refusal must not create the list.
    int status = 0;
    std::string output = Capture(
        Velmor() + " mkpatch --old " + base / "old" + " --new " + base / "new" + " --number 3 --out " + base / "root",
        &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Holds(output, "pass --number 2")) << output;
    EXPECT_FALSE(testsupport::Exists(list));
}
