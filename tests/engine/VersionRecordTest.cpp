// Version.ini, the published list and the test-channel file as the worker reads them.
#include "engine/records/VersionRecords.h"

#include "platform/ProfileFile.h"
#include "tests/engine/EngineTest.h"

namespace enginetest {
namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The fixture keeps one CVersionRecords per test, bound to the game folder, so reads inside a test
// build on each other until StartOver.
class VersionRecordTest : public CEngineTest {
protected:
    // Reads the key straight from Version.ini on disk, so tests check what was written, not what
    // the records hold in memory.
    std::string LocalValue(const char* key) const {
        return platform::GetProfileString(m_folder / "Version.ini", "Version", key);
    }
    void DownloadedList(const std::string& content) { WriteFile(m_folder / "UpdateVersion.ini", content); }
    // The records of the game folder, as a new run starts them.
    CVersionRecords& Records() { return m_records; }
    // Replaces the records with a fresh object so a case starts with no values from earlier reads.
    void StartOver() { m_records = CVersionRecords(m_folder.Path()); }

    // Base members are built before this one, so m_folder already has its path here.
    CVersionRecords m_records{m_folder.Path()};
};

// Leading blanks and a plus are skipped and parsing stops at the first non-digit; "-1" wraps to
// all ones, 4294967296 is 2^32 whose low 32 bits are zero, a longer run saturates to all ones, and
// "- 3" and "0x10" read as 0.
TEST(ParseRecordNumberTest, ReadsLikeAtoi) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"2", 2},
        {"  17", 17},
        {"\t+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-1", 0xFFFFFFFFu},
        {"4294967295", 4294967295u},
        {"4294967296", 0},
        {"99999999999999999999999", 0xFFFFFFFFu},
        {"- 3", 0},
        {"0x10", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRecordNumber(c.text), c.value) << c.text;
}

// Valid only when a [Version] section, matched in any case, has CheckVersion reading 2; "2abc"
// passes by the same parse, while a missing file, empty value, wrong section or binary content
// fails.
TEST_F(VersionRecordTest, LocalRecordIsValidOnlyWithCheckVersion2) {
    struct Case {
        const char* content;
        bool valid;
    } cases[] = {
        {nullptr, false},
        {"[Version]\nCurrentVersion=3\n", false},
        {"[Version]\nCheckVersion=\n", false},
        {"[Version]\nCheckVersion=2\n", true},
        {"[version]\ncheckversion=2abc\n", true},
        {"[Version]\nCheckVersion=3\n", false},
        {"[Other]\nCheckVersion=2\n", false},
        {"\x7f"
         "ELF\x01\x02\x00\x00garbage\xff\xfe",
         false},
    };
    for (const Case& c : cases) {
        // The file is removed first so the nullptr case meets no file rather than the previous
        // case's record.
        std::remove((m_folder / "Version.ini").c_str());
        if (c.content) WriteLocalRecord(c.content);
        EXPECT_EQ(Records().HasValidLocalRecord(), c.valid) << (c.content ? c.content : "(no file)");
    }
}

// The first read at 7 shows that no value carries over: once CurrentVersion is gone both versions
// read 0, 0 is written back, and StartUpdate stays.
TEST_F(VersionRecordTest, MissingCurrentVersionIsWrittenAsZero) {
    WriteLocalRecord("[Version]\nCheckVersion=2\nCurrentVersion=7\n");
    Records().ReadLocalVersion();
    WriteLocalRecord("[Version]\nCheckVersion=2\nStartUpdate=UPDATE_START\n");
    EXPECT_TRUE(Records().ReadLocalVersion());
    EXPECT_EQ(Records().BaseVersion(), 0u);
    EXPECT_EQ(Records().CurrentVersion(), 0u);
    EXPECT_EQ(LocalValue("CurrentVersion"), "0");
    EXPECT_EQ(LocalValue("StartUpdate"), "UPDATE_START");
}

// Empty, EXTRACT_START in any case and FILE_SIZE_ERR are cleared and the run keeps 5; UPDATE_START
// in any case restarts from 0 and is kept; other markers stay; CurrentVersion on disk stays 5 in
// every case.
TEST_F(VersionRecordTest, EveryRecoveryMarkerAsTheNextRunMeetsIt) {
    struct Case {
        const char* marker;
        uint32_t version;         // the local version the run continues from
        const char* markerAfter;  // StartUpdate afterwards
    } cases[] = {
        {"", 5, ""},
        {"EXTRACT_START", 5, ""},
        {"extract_start", 5, ""},
        {"FILE_SIZE_ERR", 5, ""},
        {"EXTRACT_END", 5, "EXTRACT_END"},
        {"UPDATE_START", 0, "UPDATE_START"},
        {"update_start", 0, "update_start"},
        {"UPDATE_END", 5, "UPDATE_END"},
        {"SOMETHING_ELSE", 5, "SOMETHING_ELSE"},
    };
    for (const Case& c : cases) {
        std::string record = std::string("[Version]\nCheckVersion=2\nCurrentVersion=5\nStartUpdate=") + c.marker + "\n";
        WriteLocalRecord(record);
        Records().ReadLocalVersion();
        EXPECT_EQ(Records().BaseVersion(), c.version) << c.marker;
        EXPECT_EQ(Records().CurrentVersion(), c.version) << c.marker;
        EXPECT_EQ(LocalValue("StartUpdate"), c.markerAfter) << c.marker;
        EXPECT_EQ(LocalValue("CurrentVersion"), "5") << c.marker;
        // For the lower-case marker the whole file must match byte for byte, so reading it
        // rewrites nothing.
        if (std::string(c.marker) == "update_start") {
            EXPECT_EQ(ReadFile(m_folder / "Version.ini"), record);
        }
    }
}

// The list is deleted once read, while the base version still comes from the local record's 4.
TEST_F(VersionRecordTest, PublishedListIsReadAndDeleted) {
    WriteLocalRecord("[Version]\nCheckVersion=2\nCurrentVersion=4\n");
    Records().ReadLocalVersion();
    DownloadedList("[Version]\nCheckVersion=2\nUpdaterVersion=9\nPatchFileVersion=12\n");
    ASSERT_TRUE(Records().ReadVersionList());
    EXPECT_EQ(Records().PublishedCheckVersion(), 2u);
    EXPECT_TRUE(Records().IsPatchingPublished());
    EXPECT_EQ(Records().UpdaterVersion(), 9u);
    EXPECT_FALSE(Records().UpdaterOutdated()) << "9 is this launcher's own version";
    EXPECT_EQ(Records().TargetVersion(), 12u);
    EXPECT_EQ(Records().BaseVersion(), 4u);
    EXPECT_FALSE(Exists(m_folder / "UpdateVersion.ini"));
}

// "-1" parses to 0xFFFFFFFF, which as an unsigned value exceeds 9, so it counts as newer just like
// 10.
TEST_F(VersionRecordTest, NewerUpdaterComparesUnsigned) {
    for (auto [text, outdated] : {std::pair{"10", true}, {"-1", true}, {"9", false}, {"0", false}}) {
        StartOver();
        DownloadedList(std::string("[Version]\nUpdaterVersion=") + text + "\nPatchFileVersion=1\n");
        ASSERT_TRUE(Records().ReadVersionList());
        EXPECT_EQ(Records().UpdaterOutdated(), outdated) << text;
    }
}

// Each rejected list is deleted too, and the problem names whichever key is missing; an empty
// value counts as missing.
TEST_F(VersionRecordTest, ListWithoutUpdaterOrPatchVersionIsRejectedAndDeleted) {
    const std::string neither = "the list has no UpdaterVersion and no PatchFileVersion in section [Version]";
    struct Case {
        std::string content;
        std::string problem;
    } cases[] = {
        {"[Version]\nPatchFileVersion=3\n", "the list has no UpdaterVersion in section [Version]"},
        {"[Version]\nUpdaterVersion=3\n", "the list has no PatchFileVersion in section [Version]"},
        {"[Version]\nUpdaterVersion=\nPatchFileVersion=3\n", "the list has no UpdaterVersion in section [Version]"},
        {"<html>404</html>", neither},
        {std::string("\x00\x01\x02\xff\xfe binary", 12), neither},
        {"", neither},
    };
    // The same records object reads every case, so a rejection must not depend on earlier state.
    for (const Case& c : cases) {
        DownloadedList(c.content);
        EXPECT_FALSE(Records().ReadVersionList()) << c.content;
        EXPECT_EQ(Records().ListProblem(), c.problem) << c.content;
        EXPECT_FALSE(Exists(m_folder / "UpdateVersion.ini"));
    }
}

// A list saved by an editor that writes UTF-8 with a byte-order mark.
TEST_F(VersionRecordTest, ListWithAByteOrderMarkIsReadAsIfItHadNone) {
    // The byte-order mark and CRLF line ends must not hide the [Version] section.
    DownloadedList("\xEF\xBB\xBF[Version]\r\nCheckVersion=2\r\nUpdaterVersion=9\r\nPatchFileVersion=6\r\n");
    ASSERT_TRUE(Records().ReadVersionList());
    EXPECT_EQ(Records().ListProblem(), "");
    EXPECT_EQ(Records().TargetVersion(), 6u);
    EXPECT_TRUE(Records().IsPatchingPublished());
}

// A list without CheckVersion is still accepted; the second read on the same records replaces the
// earlier 2 with 0.
TEST_F(VersionRecordTest, ListWithoutCheckVersionMeansPatchingIsNotPublished) {
    DownloadedList("[Version]\nCheckVersion=2\nUpdaterVersion=9\nPatchFileVersion=3\n");
    ASSERT_TRUE(Records().ReadVersionList());
    ASSERT_TRUE(Records().IsPatchingPublished());
    DownloadedList("[Version]\nUpdaterVersion=9\nPatchFileVersion=3\n");
    ASSERT_TRUE(Records().ReadVersionList());
    EXPECT_EQ(Records().PublishedCheckVersion(), 0u);
    EXPECT_FALSE(Records().IsPatchingPublished());
}

// Local 15 exceeds the published 12, so base and current drop to 12 in memory while the file keeps
// 15.
TEST_F(VersionRecordTest, LocalRecordAheadOfTheServerIsBroughtDownWithoutRewritingIt) {
    WriteLocalRecord("[Version]\nCheckVersion=2\nCurrentVersion=15\n");
    Records().ReadLocalVersion();
    DownloadedList("[Version]\nCheckVersion=2\nUpdaterVersion=9\nPatchFileVersion=12\n");
    ASSERT_TRUE(Records().ReadVersionList());
    EXPECT_EQ(Records().BaseVersion(), 12u);
    EXPECT_EQ(Records().CurrentVersion(), 12u);
    EXPECT_EQ(LocalValue("CurrentVersion"), "15");
}

// The test-channel file overrides only the keys it holds, matched in any case; an updater version
// of 4 is then not outdated.
TEST_F(VersionRecordTest, TestChannelFileOverridesOnlyTheKeysItHolds) {
    WriteFile(m_folder / "UpdateVersion-qrx-.ini", "[Version]\nPatchFileVersion=3\n");
    DownloadedList("[Version]\nCheckVersion=2\nUpdaterVersion=11\nPatchFileVersion=12\n");
    ASSERT_TRUE(Records().ReadVersionList());
    EXPECT_EQ(Records().TargetVersion(), 3u);
    EXPECT_EQ(Records().UpdaterVersion(), 11u);
    EXPECT_EQ(Records().PublishedCheckVersion(), 2u);

    WriteFile(m_folder / "UpdateVersion-qrx-.ini", "[version]\ncheckversion=1\nupdaterversion=4\n");
    StartOver();
    DownloadedList("[Version]\nCheckVersion=2\nUpdaterVersion=11\nPatchFileVersion=12\n");
    ASSERT_TRUE(Records().ReadVersionList());
    EXPECT_EQ(Records().PublishedCheckVersion(), 1u);
    EXPECT_EQ(Records().UpdaterVersion(), 4u);
    EXPECT_FALSE(Records().UpdaterOutdated());
    EXPECT_EQ(Records().TargetVersion(), 12u);
}

// The 100000 sevens saturate to 0xFFFFFFFF, above any launcher version, and the 20000 extra keys
// must not disturb reading.
TEST_F(VersionRecordTest, HugeAndOddListsNeverOverrunAValue) {
    std::string huge =
        "[Version]\nUpdaterVersion=" + std::string(100000, '7') + "\nPatchFileVersion=" + std::string(300, '1') + "\n";
    for (int i = 0; i < 20000; ++i) huge += "Key" + std::to_string(i) + "=value\n";
    DownloadedList(huge);
    ASSERT_TRUE(Records().ReadVersionList());
    EXPECT_EQ(Records().UpdaterVersion(), 0xFFFFFFFFu);  // saturated, then its low 32 bits
    EXPECT_TRUE(Records().UpdaterOutdated());
}

// 3999999999 advanced by one is 4000000000, still below 2^32, so it is written in full; the marker
// write keeps CheckVersion.
TEST_F(VersionRecordTest, SaveCurrentVersionAndMarkersKeepTheOtherKeys) {
    WriteLocalRecord("[Version]\nCheckVersion=2\nCurrentVersion=3999999999\n");
    Records().ReadLocalVersion();
    Records().AdvanceCurrentVersion();
    EXPECT_TRUE(Records().SaveCurrentVersion());
    EXPECT_TRUE(Records().WriteStartUpdate(kMarkerExtractStart));
    EXPECT_EQ(LocalValue("CurrentVersion"), "4000000000");
    EXPECT_EQ(LocalValue("StartUpdate"), "EXTRACT_START");
    EXPECT_EQ(LocalValue("CheckVersion"), "2");
}

}  // namespace
}  // namespace enginetest
