/*
 * Checks that Windows-style paths reach a case-sensitive file system: backslashes become slashes,
 * each existing component is matched to its spelling on disk with an exact match preferred, and
 * the attribute, atomic write, file open and folder creation calls all take their paths through
 * that matching. Tests built on CTempFolder(true) name files by relative paths that land in that
 * temporary folder, as the checks against folder / "..." show.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/TempFolder.h"

using namespace platform;
using testsupport::CTempFolder;

TEST(FileSystem, ResolvesEveryComponentWithoutRegardToCase) {
    CTempFolder folder(true);
    testsupport::WriteFile(folder / "Data/Maps/Town.bin", "x");
    // Each of the three components is rewritten to its spelling on disk.
    EXPECT_EQ(ToNativePath("data\\maps\\TOWN.BIN"), "Data/Maps/Town.bin");
    // The leading "." is kept, and mixed separators are both accepted.
    EXPECT_EQ(ToNativePath(".\\DATA/maps\\town.bin"), "./Data/Maps/Town.bin");
    // A new entry keeps its spelling; only existing parents are matched.
    EXPECT_EQ(ToNativePath("DATA\\New\\File.TXT"), "Data/New/File.TXT");
    // An absolute prefix in its real spelling passes through unchanged while the components after
    // it are matched.
    EXPECT_EQ(ToNativePath(folder.Path() + "\\data\\maps"), folder.Path() + "/Data/Maps");
    EXPECT_TRUE(RegularFileExists("data\\maps\\town.bin"));
    EXPECT_TRUE(FolderExists("DATA"));
    // A folder does not count as a regular file.
    EXPECT_FALSE(RegularFileExists("data"));
}

TEST(FileSystem, ExactSpellingWinsOverAnotherCase) {
    CTempFolder folder(true);
    testsupport::WriteFile(folder / "game.exe", "a");
    testsupport::WriteFile(folder / "Game.exe", "b");
    // With both spellings on disk, each exact name resolves to itself rather than to another case.
    EXPECT_EQ(ToNativePath("Game.exe"), "Game.exe");
    EXPECT_EQ(ToNativePath("game.exe"), "game.exe");
}

TEST(FileSystem, ReadOnlyAttributeMapsToWriteBits) {
    CTempFolder folder(true);
    testsupport::WriteFile(folder / "f.txt", "x");
    // The upper-case name reaches f.txt; read-only clears all three write bits, as the 0222 mask
    // checks.
    ASSERT_TRUE(SetFileAttributes("F.TXT", kAttributeReadOnly));
    struct stat info {};
    ASSERT_EQ(stat((folder / "f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    // A value without the read-only bit gives the owner write permission back.
    ASSERT_TRUE(SetFileAttributes("f.txt", 0x20));
    ASSERT_EQ(stat((folder / "f.txt").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

TEST(FileSystem, AtomicWriteLeavesOnlyTheNewFile) {
    CTempFolder folder(true);
    testsupport::WriteFile(folder / "v.ini", "old");
    ASSERT_TRUE(WriteFileAtomically("V.INI", "new content"));
    EXPECT_EQ(testsupport::ReadFile(folder / "v.ini"), "new content");
    int entries = 0;
    // Exactly one entry means no temporary file is left beside v.ini.
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder.Path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(File, ReadsWritesSeeksAndAppends) {
    CTempFolder folder(true);
    CFile file;
    ASSERT_TRUE(file.Open("a.bin", CFile::Mode::CreateReadWrite));
    ASSERT_TRUE(file.Write("hello", 5));
    ASSERT_TRUE(file.Seek(1));
    char buffer[8] = {};
    // After Seek(1), a read of 8 returns the 4 remaining bytes; the zeroed buffer keeps the string
    // terminated for EXPECT_STREQ.
    EXPECT_EQ(file.Read(buffer, 8), 4u);
    EXPECT_STREQ(buffer, "ello");
    file.Close();
    // Append, under another spelling, reaches the same file and adds to its 5 bytes, giving 6.
    ASSERT_TRUE(file.Open("A.BIN", CFile::Mode::Append));
    ASSERT_TRUE(file.Write("!", 1));
    EXPECT_EQ(file.Size().value_or(0), 6u);
    EXPECT_FALSE(CFile().Open("missing.bin", CFile::Mode::Read));
    // A folder cannot be opened as a file.
    EXPECT_FALSE(CFile().Open(".", CFile::Mode::Read));
}

TEST(FileSystem, MakeFoldersMakesMissingParentsAndFailsOnAFileInTheWay) {
    CTempFolder work;
    // A trailing slash is accepted, and the mode goes to each folder made, as the stat of the
    // middle one checks.
    EXPECT_EQ(MakeFolders(work / "a/b/c/", 0700), 0);
    EXPECT_TRUE(std::filesystem::is_directory(work / "a/b/c"));
    struct stat info {};
    ASSERT_EQ(stat((work / "a/b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(MakeFolders(work / "a/b", 0700), 0) << "an existing folder";
    // The root always exists, so 0 comes back.
    EXPECT_EQ(MakeFolders("/"), 0);
    testsupport::WriteFile(work / "file", "x");
    // ENOTDIR comes back both when the path itself is a file and when a parent is.
    EXPECT_EQ(MakeFolders(work / "file"), ENOTDIR);
    EXPECT_EQ(MakeFolders(work / "file/sub"), ENOTDIR);
}
