/*
 * Implements CHttpPatcher's reading and writing of the local record Version.ini and of the
 * downloaded list UpdateVersion.ini, through profile-file calls on paths relative to the current
 * directory. ReadLocalVersion takes the installed version and settles the StartUpdate marker;
 * ReadVersionList then takes the published numbers, lets a test-channel file's values replace
 * them, and lowers the base version to the target when it lies above it, using the base version
 * ReadLocalVersion set. Every number read goes through ParseRecordNumber, and the Save methods
 * write numbers back as unsigned decimal text.
 */
#include "engine/records/VersionRecord.h"

#include <cstdio>
#include <string>

#include "engine/records/PatchHost.h"
#include "engine/worker/HttpPatcher.h"
#include "platform/FileSystem.h"
#include "platform/ProfileFile.h"

namespace {

constexpr const char* kPublishedListPath = ".\\UpdateVersion.ini";
constexpr const char* kTestChannelPath = ".\\UpdateVersion-qrx-.ini";

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Case folding covers ASCII letters only; any other byte must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string ReadKey(const char* file, const char* key) {
    // Callers treat an empty result as a missing key.
    return platform::GetProfileString(file, kVersionSection, key);
}

// The test-channel file's value of a key replaces the published one; its
// presence is asked anew for every key.
void ApplyTestChannel(const char* key, uint32_t& value) {
    if (!platform::RegularFileExists(kTestChannelFile)) return;
    std::string text = ReadKey(kTestChannelPath, key);
    // An empty value in the test file leaves the published number; any other text replaces it,
    // even text that reads as 0.
    if (!text.empty()) value = ParseRecordNumber(text);
}

}  // namespace

uint32_t ParseRecordNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Saturates like strtol on 64 bits; the field keeps the low 32 bits.
    uint64_t magnitude = 0;
    // A negative magnitude may reach 2^63 so that INT64_MIN can be represented.
    const uint64_t limit = negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX};
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // magnitude * 10 + digit exceeds limit exactly when magnitude > (limit - digit) / 10; once
        // saturated the value stays at limit, so "99999999999999999999" ends as INT64_MAX, whose
        // low 32 bits give 4294967295.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // Two's-complement negation: "-1" becomes all ones, 4294967295 after the cast, and "-5"
    // becomes 4294967291.
    uint64_t value = negative ? ~magnitude + 1 : magnitude;
    // Only the low 32 bits are kept: "4294967297" reads as 1.
    return static_cast<uint32_t>(value);
}

bool WriteStartUpdate(std::string_view marker) {
    return platform::WriteProfileString(kLocalRecordFile, kVersionSection, "StartUpdate", marker);
}

bool CHttpPatcher::HasValidLocalRecord() const {
    std::string text = ReadKey(kLocalRecordFile, "CheckVersion");
    // Text reading as 2 counts, so "2abc" passes while "3" or a missing key does not.
    return !text.empty() && ParseRecordNumber(text) == 2;
}

bool CHttpPatcher::ReadLocalVersion() {
    std::string current = ReadKey(kLocalRecordFile, "CurrentVersion");
    if (current.empty()) {
        m_baseVersion = m_currentVersion = 0;
        // The key is written so the record holds it from now on; the write's result is not looked
        // at and the method still succeeds.
        platform::WriteProfileString(kLocalRecordFile, kVersionSection, "CurrentVersion", "0");
        return true;
    }
    m_baseVersion = m_currentVersion = ParseRecordNumber(current);
    std::string marker = ReadKey(kLocalRecordFile, "StartUpdate");
    if (marker.empty()) return true;
    if (SameText(marker, kMarkerUpdateEnd)) {
        std::string merged = ReadKey(kLocalRecordFile, kMergeVersionKey);
        // Example: CurrentVersion 4 with MergeVersion 5 marks patch 5 as already merged;
        // MergeVersion 4 or 6 marks nothing.
        if (!merged.empty() && ParseRecordNumber(merged) == m_currentVersion + 1)
            m_mergedVersion = m_currentVersion + 1;
    } else if (SameText(marker, kMarkerUpdateStart)) {
        // A run cut off inside a pack change counts as version 0; the marker itself is left as it
        // is.
        m_baseVersion = m_currentVersion = 0;
    } else if (SameText(marker, kMarkerExtractStart) || SameText(marker, kMarkerFileSizeError)) {
        // These markers are cleared and the version kept; EXTRACT_END and unknown markers stay
        // untouched.
        WriteStartUpdate("");
    }
    return true;
}

// Every value is taken from the list only once the list is accepted: a rejected
// list (an error page, a half-published host) leaves nothing behind for the
// list of the default host that the run asks next.
bool CHttpPatcher::ReadVersionList() {
    std::string updater = ReadKey(kPublishedListPath, "UpdaterVersion");
    std::string target = ReadKey(kPublishedListPath, "PatchFileVersion");
    if (updater.empty() || target.empty()) {
        platform::RemoveFile(kVersionListFile);
        return false;
    }
    std::string check = ReadKey(kPublishedListPath, "CheckVersion");
    // A missing CheckVersion counts as 0, which is not the value 2 that marks patching as
    // published.
    m_publishedCheckVersion = check.empty() ? 0 : ParseRecordNumber(check);
    ApplyTestChannel("CheckVersion", m_publishedCheckVersion);
    m_updaterVersion = ParseRecordNumber(updater);
    ApplyTestChannel("UpdaterVersion", m_updaterVersion);
    // Compared after the test channel's value has replaced the published one.
    m_bUpdaterOutdated = m_updaterVersion > kOwnUpdaterVersion;
    m_targetVersion = ParseRecordNumber(target);
    ApplyTestChannel("PatchFileVersion", m_targetVersion);

    // Example: base 12 against target 10 sets base and current to 10.
    if (m_baseVersion > m_targetVersion) m_baseVersion = m_currentVersion = m_targetVersion;
    platform::RemoveFile(kVersionListFile);
    return true;
}

namespace {

bool WriteVersionNumber(const char* key, uint32_t version) {
    char text[16];
    // Sixteen bytes hold the ten digits of the largest uint32_t and the terminator.
    std::snprintf(text, sizeof text, "%u", version);
    return platform::WriteProfileString(kLocalRecordFile, kVersionSection, key, text);
}

}  // namespace

bool CHttpPatcher::SaveCurrentVersion() const { return WriteVersionNumber("CurrentVersion", m_currentVersion); }

// Writes the in-memory current version, so ReadLocalVersion sees the merge as done only when that
// number is one above the CurrentVersion saved at the time.
bool CHttpPatcher::SaveMergeVersion() const { return WriteVersionNumber(kMergeVersionKey, m_currentVersion); }
