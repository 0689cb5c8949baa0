// The signed part of a release: [Integrity] written and read back, every reason a
// launcher that verifies refuses a list, and the times the list writes.
#include "engine/records/ReleaseIntegrity.h"

#include <gtest/gtest.h>

#include "platform/ProfileFile.h"
#include "tests/support/TempFolder.h"

namespace {

using platform::CEd25519Key;

// kHash2's hex is all 'a'; kHash3 mixes upper- and lower-case digits, so parsing has to accept
// either case.
const std::string kHash2(64, 'a');
const std::string kHash3 = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

// A two-file sample with serial 7 and an Expires time; the second file's size of 0 is written as "
// 0" like any other size.
ReleaseIntegrity SampleIntegrity() {
    ReleaseIntegrity integrity;
    integrity.serial = 7;
    integrity.expires = *ParseUtcTime("2027-01-31T00:00:00Z");
    integrity.files = {{"pv0002", *platform::ParseSha256Hex(kHash2), 1048576},
                       {"new_updater.exe", *platform::ParseSha256Hex(kHash3), 0}};
    return integrity;
}

std::string Section(const std::string& lines) { return "[Version]\r\nPatchFileVersion=3\r\n[Integrity]\r\n" + lines; }

// Launchers without a key read [Version] as before; the section goes to the end
// in the list's own line ends and replaces the one there was, wherever it was.
TEST(ReleaseIntegrity, TheSectionIsWrittenAfterVersionAndReadBack) {
    // The input holds an old lower-case [integrity] section between two [Version] sections and
    // ends without a line end; the writer drops that section, adds CRLF after the last line and
    // appends the new section with CRLF ends.
    const std::string crlf =
        "[Version]\r\nCheckVersion=2\r\n[integrity]\r\nSerial=1\r\n[Extra]\r\nx=1\r\n"
        "[Version]\r\nUpdaterVersion=9\r\nPatchFileVersion=3";
    const std::string written = WithIntegritySection(crlf, SampleIntegrity());
    // The second hash is expected through Sha256Hex of the parsed digest rather than kHash3
    // itself, so the test does not rely on the mixed-case input surviving the round trip.
    EXPECT_EQ(written,
              "[Version]\r\nCheckVersion=2\r\n[Extra]\r\nx=1\r\n[Version]\r\nUpdaterVersion=9\r\nPatchFileVersion=3\r\n"
              "[Integrity]\r\nSerial=7\r\nExpires=2027-01-31T00:00:00Z\r\npv0002=" +
                  kHash2 + " 1048576\r\nnew_updater.exe=" + platform::Sha256Hex(SampleIntegrity().files[1].sha256) +
                  " 0\r\n");
    ReleaseIntegrity read;
    std::string error;
    ASSERT_EQ(ReadIntegritySection(written, read, error), IntegrityReading::Read) << error;
    EXPECT_EQ(read.serial, 7u);
    EXPECT_EQ(read.expires, SampleIntegrity().expires);
    ASSERT_EQ(read.files.size(), 2u);
    // Find matches names regardless of case: "PV0002" and "New_Updater.EXE" find the entries
    // written in lower case, and an unlisted name gives null.
    ASSERT_NE(read.Find("PV0002"), nullptr);
    EXPECT_EQ(read.Find("PV0002")->size, 1048576u);
    EXPECT_EQ(read.Find("New_Updater.EXE")->sha256, SampleIntegrity().files[1].sha256);
    EXPECT_EQ(read.Find("pv0003"), nullptr);

    // Read from disk through the profile reader, keys of both [Version] sections stay visible:
    // PatchFileVersion from the second and CheckVersion from the first.
    testsupport::CTempFolder folder;
    testsupport::WriteFile(folder / "UpdateVersion.ini", written);
    EXPECT_EQ(platform::GetProfileString(folder / "UpdateVersion.ini", "Version", "PatchFileVersion"), "3");
    EXPECT_EQ(platform::GetProfileString(folder / "UpdateVersion.ini", "Version", "CheckVersion"), "2");

    // With only a serial set, the section holds the Serial line alone, and an LF-ended list gets
    // LF ends.
    ReleaseIntegrity plain;
    plain.serial = 1;
    EXPECT_EQ(WithIntegritySection("[Version]\nPatchFileVersion=2\n", plain),
              "[Version]\nPatchFileVersion=2\n[Integrity]\nSerial=1\n");
}

TEST(ReleaseIntegrity, ListedFilesSayHowTheyDiffer) {
    const ListedFile& listed = SampleIntegrity().files[0];
    EXPECT_EQ(listed.Mismatch(1048576, listed.sha256), "");
    EXPECT_EQ(listed.Mismatch(1048575, listed.sha256), "1048575 bytes where the list says 1048576");
    platform::Sha256Digest other = listed.sha256;
    other[31] = 0xab;
    // Only the last digest byte is changed, to 0xab, so the reported hex is 62 'a' digits followed
    // by "ab"; a missing digest (nullopt) is a mismatch as well.
    EXPECT_EQ(listed.Mismatch(1048576, other), "SHA-256 " + kHash2.substr(0, 62) + "ab where the list says " + kHash2);
    EXPECT_NE(listed.Mismatch(1048576, std::nullopt), "");
    // Patch names are zero-padded to four digits; longer numbers are written in full.
    EXPECT_EQ(PatchIntegrityName(2), "pv0002");
    EXPECT_EQ(PatchIntegrityName(12345), "pv12345");
}

// An empty expected error matches any text, since find("") returns 0; the accepted case shows that
// comment lines, blank lines and blanks or tabs around keys and values are allowed, while repeated
// keys are caught regardless of case.
TEST(ReleaseIntegrity, ASectionIsReadStrictlyOrNotAtAll) {
    struct Case {
        std::string list;
        IntegrityReading reading;
        const char* error;
    } cases[] = {
        {"[Version]\r\nPatchFileVersion=3\r\n", IntegrityReading::Absent, ""},
        {Section("Serial=4\r\n; a comment\r\n\r\n  pv0002 = " + kHash2 + "\t 12 \r\n"), IntegrityReading::Read, ""},
        {Section("pv0002=" + kHash2 + " 12\r\n"), IntegrityReading::Malformed, "[Integrity] has no Serial"},
        {Section("Serial=x\r\n"), IntegrityReading::Malformed, "line 4: Serial 'x' is not a number"},
        {Section("Serial=-1\r\n"), IntegrityReading::Malformed, "Serial '-1' is not a number"},
        {Section("Serial=18446744073709551616\r\n"), IntegrityReading::Malformed, "is not a number"},
        {Section("Serial=1\r\nserial=2\r\n"), IntegrityReading::Malformed, "line 5: serial is given twice"},
        {Section("Serial=1\r\npv0002=" + kHash2 + " 1\r\nPV0002=" + kHash2 + " 1\r\n"), IntegrityReading::Malformed,
         "PV0002 is given twice"},
        {Section("Serial=1\r\npv0002=" + kHash2.substr(1) + " 1\r\n"), IntegrityReading::Malformed,
         "is not a SHA-256 (64 hexadecimal digits) and a size"},
        {Section("Serial=1\r\npv0002=" + kHash2 + "\r\n"), IntegrityReading::Malformed, "pv0002 '"},
        {Section("Serial=1\r\npv0002=" + kHash2 + " 1k\r\n"), IntegrityReading::Malformed, "pv0002 '"},
        {Section("Serial=1\r\nExpires=2027-01-31 00:00:00\r\n"), IntegrityReading::Malformed,
         "Expires '2027-01-31 00:00:00' is not a time like 2027-01-31T00:00:00Z"},
        {Section("Serial=1\r\njust words\r\n"), IntegrityReading::Malformed, "line 5: not a key=value line"},
        {Section("Serial=1\r\n=x\r\n"), IntegrityReading::Malformed, "not a key=value line"},
        {Section("Serial=1\r\n[Other]\r\n[INTEGRITY]\r\n"), IntegrityReading::Malformed,
         "line 6: a second [Integrity] section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ReleaseIntegrity integrity;
        std::string error;
        EXPECT_EQ(ReadIntegritySection(c.list, integrity, error), c.reading);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Each reason a launcher that verifies refuses a list, and the edges where it
// does not: the same Serial again, the last second before Expires, a second key.
TEST(ReleaseIntegrity, VerificationAcceptsOnlyASoundSignedCurrentList) {
    // Two keys are generated but only the first one's public half is trusted, so a signature by
    // the second exercises the "another key" refusal.
    std::vector<CEd25519Key> keys;
    for (int i = 0; i < 2; ++i) keys.push_back(*CEd25519Key::Generate());
    std::vector<CEd25519Key> trusted;
    trusted.push_back(*keys[0].PublicHalf());
    const int64_t expires = *ParseUtcTime("2027-01-31T00:00:00Z");
    const std::string list = WithIntegritySection("[Version]\r\nPatchFileVersion=3\r\n", SampleIntegrity());
    // The signature covers the exact list bytes, so appending even a comment line (";\r\n") makes
    // it fail.
    const std::string signature = *keys[0].Sign(list);
    const std::string unsectioned = "[Version]\r\nPatchFileVersion=3\r\n";
    const std::string malformed = Section("Serial=7\r\npv0002=nothing\r\n");

    // Cases that isolate one fault set lastSerial and now to 0; the accepted pair fixes the edges:
    // a Serial equal to the last one passes, one second before Expires passes, and now equal to
    // Expires is expired.
    struct Case {
        const char* what;
        std::string list;
        std::string signature;
        uint64_t lastSerial;
        int64_t now;
        ListVerdict verdict;
        const char* reason;
    } cases[] = {
        {"sound", list, signature, 6, expires - 1, ListVerdict::Accepted, ""},
        {"the same Serial again", list, signature, 7, expires - 1, ListVerdict::Accepted, ""},
        {"no signature", list, "", 0, 0, ListVerdict::NoSignature, "there is no signature"},
        {"a short signature", list, signature.substr(1), 0, 0, ListVerdict::BadSignature, "63 bytes, not 64"},
        {"a changed list", list + ";\r\n", signature, 0, 0, ListVerdict::BadSignature,
         "does not verify with the trusted key"},
        {"another key", list, *keys[1].Sign(list), 0, 0, ListVerdict::BadSignature, "another key signed it"},
        {"no section", unsectioned, *keys[0].Sign(unsectioned), 0, 0, ListVerdict::NoIntegritySection,
         "no [Integrity] section"},
        {"malformed", malformed, *keys[0].Sign(malformed), 0, 0, ListVerdict::Malformed, "[Integrity] line 5: pv0002"},
        {"an older list", list, signature, 8, 0, ListVerdict::LowerSerial, "Serial 7 is below 8"},
        {"expired", list, signature, 0, expires, ListVerdict::Expired, "expired at 2027-01-31T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListVerification result = VerifyVersionList(c.list, c.signature, trusted, c.lastSerial, c.now);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.Accepted(), c.verdict == ListVerdict::Accepted);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        // An accepted verdict carries the parsed section, here with both sample files.
        if (result.Accepted()) {
            EXPECT_EQ(result.integrity.files.size(), 2u);
        }
    }
    // With both keys trusted (while one replaces the other) either one signs.
    trusted.push_back(*keys[1].PublicHalf());
    // signer is the index of the matching key within `trusted`, here 1 for the key pushed second.
    ListVerification second = VerifyVersionList(list, *keys[1].Sign(list), trusted, 0, 0);
    EXPECT_TRUE(second.Accepted()) << second.reason;
    EXPECT_EQ(second.signer, 1u);
    // With more than one trusted key, the refusal says how many were tried.
    EXPECT_NE(VerifyVersionList(list + " ", signature, trusted, 0, 0).reason.find("any of the 2 trusted keys"),
              std::string::npos);
}

// The date tool of the system gives the same texts for the same seconds.
TEST(ReleaseIntegrity, TimesAreUtcSecondsInOneForm) {
    // Each value is formatted by the system's date -u and must equal FormatUtcTime's text and
    // parse back to the same seconds.
    for (int64_t seconds : {int64_t{0}, int64_t{951782400}, int64_t{951868799}, int64_t{1709251199},
                            int64_t{4102444799}, int64_t{253402300799}}) {
        SCOPED_TRACE(seconds);
        // The first 20 characters are the whole YYYY-MM-DDTHH:MM:SSZ text, which cuts off date's
        // trailing newline.
        std::string text = testsupport::RunCommand("date -u -d @" + std::to_string(seconds) + " +%Y-%m-%dT%H:%M:%SZ")
                               .output.substr(0, 20);
        EXPECT_EQ(FormatUtcTime(seconds), text);
        EXPECT_EQ(ParseUtcTime(text), seconds);
    }
    // Refused texts: impossible days or months, hour 24, minute or second 60, lower-case T or Z,
    // no Z, a time before the epoch, unpadded fields, a sign with short seconds, and the empty
    // text.
    for (const char* text :
         {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "2027-01-31T24:00:00Z",
          "2027-01-31T00:60:00Z", "2027-01-31T00:00:60Z", "2027-01-31t00:00:00Z", "2027-01-31T00:00:00z",
          "2027-01-31T00:00:00", "1969-12-31T23:59:59Z", "2027-1-31T00:00:00Z", "+2027-01-31T00:00:0Z", ""}) {
        EXPECT_EQ(ParseUtcTime(text), std::nullopt) << text;
    }
}

}  // namespace
