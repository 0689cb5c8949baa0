/*
 * Tests reading and writing INI-style profile files. File, section and key names match without
 * regard to case, and an empty value reads the same as a missing key or a missing file. A write
 * replaces a key, adds one at the end of its section or creates the file, and it keeps the line
 * endings, the other sections and a leading byte-order mark.
 */
#include <gtest/gtest.h>

#include "platform/ProfileFile.h"
#include "tests/support/TempFolder.h"

using namespace platform;
using testsupport::CTempFolder;

TEST(ProfileFile, NamesIgnoreCaseAndEmptyEqualsAbsent) {
    CTempFolder folder;
    testsupport::WriteFile(
        folder / "Version.ini",
        "; comment\r\n[Other]\r\nCurrentVersion=9\r\n[VERSION]\r\n currentversion = 12 \r\nStartUpdate=\r\n");
    // The ".\\" folder part and the lower-case file name still reach Version.ini. [VERSION]
    // matches Version, the blanks around key and value are dropped, and the earlier CurrentVersion
    // in [Other] is not taken.
    EXPECT_EQ(GetProfileString(folder / ".\\version.ini", "Version", "CurrentVersion"), "12");
    EXPECT_EQ(GetProfileString(folder / "Version.ini", "version", "StartUpdate"), "");
    EXPECT_EQ(GetProfileString(folder / "Version.ini", "Version", "Missing"), "");
    EXPECT_EQ(GetProfileString(folder / "Nothing.ini", "Version", "CurrentVersion"), "");
}

TEST(ProfileFile, WriteReplacesAddsAndCreates) {
    CTempFolder folder;
    ASSERT_TRUE(WriteProfileString(folder / "Version.ini", "Version", "CurrentVersion", "0"));
    // A newly created file gets CRLF line ends.
    EXPECT_EQ(testsupport::ReadFile(folder / "Version.ini"), "[Version]\r\nCurrentVersion=0\r\n");
    ASSERT_TRUE(WriteProfileString(folder / "version.INI", "VERSION", "currentversion", "7"));
    ASSERT_TRUE(WriteProfileString(folder / "Version.ini", "Version", "StartUpdate", "EXTRACT_START"));
    EXPECT_EQ(testsupport::ReadFile(folder / "Version.ini"),
              "[Version]\r\ncurrentversion=7\r\nStartUpdate=EXTRACT_START\r\n");
}

TEST(ProfileFile, WriteKeepsOtherSectionsAndLineStyle) {
    CTempFolder folder;
    testsupport::WriteFile(folder / "a.ini", "[A]\nx=1\n\n[Version]\nCheckVersion=2\n\n[B]\ny=2\n");
    ASSERT_TRUE(WriteProfileString(folder / "a.ini", "Version", "CurrentVersion", "3"));
    // The new key goes after the last key of [Version] and ahead of the blank line before [B], and
    // the LF endings stay LF.
    EXPECT_EQ(testsupport::ReadFile(folder / "a.ini"),
              "[A]\nx=1\n\n[Version]\nCheckVersion=2\nCurrentVersion=3\n\n[B]\ny=2\n");
}

TEST(ProfileFile, LongValuesAreCutAndGarbageReadsAsAbsent) {
    CTempFolder folder;
    testsupport::WriteFile(folder / "long.ini", "[Version]\nK=" + std::string(1000, '7') + "\n");
    EXPECT_EQ(GetProfileString(folder / "long.ini", "Version", "K"), std::string(kProfileValueMax, '7'));
    std::string garbage(300000, '\0');
    // The file holds a fixed arithmetic byte pattern, not a profile. It still reads as "", a write
    // to it succeeds, and the written value reads back.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7919 % 251);
    testsupport::WriteFile(folder / "bad.ini", garbage);
    EXPECT_EQ(GetProfileString(folder / "bad.ini", "Version", "CurrentVersion"), "");
    EXPECT_TRUE(WriteProfileString(folder / "bad.ini", "Version", "CurrentVersion", "1"));
    EXPECT_EQ(GetProfileString(folder / "bad.ini", "Version", "CurrentVersion"), "1");
}

// Editors save UTF-8 with a byte-order mark: the file reads as if it had none,
// and a write keeps it where it was.
TEST(ProfileFile, ByteOrderMarkIsReadAsIfAbsentAndKept) {
    // The reads and writes below use bare file names, which resolve in the working directory that
    // CTempFolder(true) sets to this folder.
    CTempFolder folder(true);
    const std::string mark = "\xEF\xBB\xBF";
    testsupport::WriteFile(folder / "bom.ini", mark + "[Version]\r\nCheckVersion=2\r\n");
    EXPECT_EQ(GetProfileString("bom.ini", "Version", "CheckVersion"), "2");
    ASSERT_TRUE(WriteProfileString("bom.ini", "Version", "CurrentVersion", "4"));
    EXPECT_EQ(testsupport::ReadFile(folder / "bom.ini"), mark + "[Version]\r\nCheckVersion=2\r\nCurrentVersion=4\r\n");
    // Only at the very start: elsewhere the bytes are part of a name.
    testsupport::WriteFile(folder / "inner.ini", "[Version]\n" + mark + "CheckVersion=2\n");
    EXPECT_EQ(GetProfileString("inner.ini", "Version", "CheckVersion"), "");
}
