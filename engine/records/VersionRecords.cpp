/*
 * Keeps one run's version numbers and reads and writes them in Version.ini and UpdateVersion.ini
 * inside the game folder, every file name joined to that folder by File. ReadLocalVersion takes
 * the installed version and settles the StartUpdate marker; ReadVersionList then reads the
 * published numbers, lets the test channel's values replace them, records why a list is refused
 * and deletes the list either way. The Save methods write numbers back, and AcceptedSerial keeps
 * the Serial of the last signed list accepted here, for the next verification.
 */
#include "engine/records/VersionRecords.h"

#include <cstdio>
#include <string>

#include "engine/records/PatchHost.h"
#include "engine/records/ReleaseIntegrity.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/PlainNumber.h"
#include "platform/ProfileFile.h"

uint32_t ParseRecordNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Saturates like strtol on 64 bits; the field keeps the low 32 bits.
    uint64_t magnitude = 0;
    // The negative bound is one larger, so "-9223372036854775808" reads without saturating.
    const uint64_t limit = negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX};
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Any digit past the bound keeps magnitude at the bound, so longer digit strings give the
        // same saturated value.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // Negation in two's complement; the cast then takes the low 32 bits, so "-2" reads as
    // 4294967294.
    uint64_t value = negative ? ~magnitude + 1 : magnitude;
    return static_cast<uint32_t>(value);
}

CVersionRecords::CVersionRecords(std::string gameFolder) : m_gameFolder(std::move(gameFolder)) {}

// Every path this class reads or writes goes through here.
std::string CVersionRecords::File(std::string_view name) const { return platform::JoinPath(m_gameFolder, name); }

std::string CVersionRecords::ReadLocalKey(const char* key) const {
    return platform::GetProfileString(File(kLocalRecordFile), kVersionSection, key);
}

bool CVersionRecords::WriteStartUpdate(std::string_view marker) const {
    return platform::WriteProfileString(File(kLocalRecordFile), kVersionSection, "StartUpdate", marker);
}

// Asked on every call, so the file's presence is seen as it is at that moment.
bool CVersionRecords::IsTestChannel() const { return platform::RegularFileExists(File(kTestChannelFile)); }

void CVersionRecords::ApplyTestChannel(const char* key, uint32_t& value) const {
    if (!IsTestChannel()) return;
    std::string text = platform::GetProfileString(File(kTestChannelFile), kVersionSection, key);
    if (!text.empty()) value = ParseRecordNumber(text);
}

bool CVersionRecords::HasValidLocalRecord() const {
    std::string text = ReadLocalKey("CheckVersion");
    // Any text that reads as 2 passes, "2abc" included; a missing key never does.
    return !text.empty() && ParseRecordNumber(text) == 2;
}

bool CVersionRecords::ReadLocalVersion() {
    std::string current = ReadLocalKey("CurrentVersion");
    if (current.empty()) {
        m_baseVersion = m_currentVersion = 0;
        // The write's result is not looked at; the method succeeds either way.
        platform::WriteProfileString(File(kLocalRecordFile), kVersionSection, "CurrentVersion", "0");
        return true;
    }
    m_baseVersion = m_currentVersion = ParseRecordNumber(current);
    std::string marker = ReadLocalKey("StartUpdate");
    if (marker.empty()) return true;
    // Markers are compared without regard to ASCII case, so "update_end" counts as UPDATE_END.
    if (platform::EqualIgnoringAsciiCase(marker, kMarkerUpdateEnd)) {
        std::string merged = ReadLocalKey(kMergeVersionKey);
        // Example: CurrentVersion 4 with MergeVersion 5 marks patch 5 as already merged; any other
        // MergeVersion marks nothing.
        if (!merged.empty() && ParseRecordNumber(merged) == m_currentVersion + 1)
            m_mergedVersion = m_currentVersion + 1;
    } else if (platform::EqualIgnoringAsciiCase(marker, kMarkerUpdateStart)) {
        // A run cut off inside a pack change counts as version 0 (reinstall); the marker stays.
        m_baseVersion = m_currentVersion = 0;
    } else if (platform::EqualIgnoringAsciiCase(marker, kMarkerExtractStart) ||
               platform::EqualIgnoringAsciiCase(marker, kMarkerFileSizeError)) {
        // The marker is cleared and the installed version kept; EXTRACT_END and unknown markers
        // are left alone.
        WriteStartUpdate("");
    }
    return true;
}

// A rejected list (an error page, a half-published host) leaves nothing behind
// for the list of the default host that the run asks next.
bool CVersionRecords::ReadVersionList() {
    std::string list = File(kVersionListFile);
    std::string updater = platform::GetProfileString(list, kVersionSection, "UpdaterVersion");
    std::string target = platform::GetProfileString(list, kVersionSection, "PatchFileVersion");
    // Cleared on every call, so a list read after a refused one leaves no stale reason.
    m_strListProblem.clear();
    if (updater.empty() || target.empty()) {
        // Example: with both keys missing the reason reads "the list has no UpdaterVersion and no
        // PatchFileVersion in section [Version]".
        m_strListProblem =
            std::string("the list has no ") +
            (updater.empty() ? (target.empty() ? "UpdaterVersion and no PatchFileVersion" : "UpdaterVersion")
                             : "PatchFileVersion") +
            " in section [Version]";
        // The list is deleted on refusal too, so it cannot be read again in place of the default
        // host's list.
        platform::RemoveFile(list);
        return false;
    }
    std::string check = platform::GetProfileString(list, kVersionSection, "CheckVersion");
    // A missing CheckVersion counts as 0, so IsPatchingPublished is false unless the test channel
    // supplies 2.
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
    platform::RemoveFile(list);
    return true;
}

bool CVersionRecords::WriteVersionNumber(const char* key, uint32_t version) const {
    char text[16];
    // Sixteen bytes hold the ten digits of the largest uint32_t and the terminator.
    std::snprintf(text, sizeof text, "%u", version);
    return platform::WriteProfileString(File(kLocalRecordFile), kVersionSection, key, text);
}

bool CVersionRecords::SaveCurrentVersion() const { return WriteVersionNumber("CurrentVersion", m_currentVersion); }

// Writes the in-memory current version, so ReadLocalVersion sees the merge as done only when it is
// one above the CurrentVersion saved then.
bool CVersionRecords::SaveMergeVersion() const { return WriteVersionNumber(kMergeVersionKey, m_currentVersion); }

uint64_t CVersionRecords::AcceptedSerial() const {
    // A missing key or one that is no plain number gives 0, and a list's Serial is never below 0,
    // so the next signed list passes the serial check whatever its Serial.
    return platform::ParsePlainNumber(ReadLocalKey(kAcceptedSerialKey)).value_or(0);
}

bool CVersionRecords::SaveAcceptedSerial(uint64_t serial) const {
    // Written as the decimal digits std::to_string gives, with no sign or padding.
    return platform::WriteProfileString(File(kLocalRecordFile), kVersionSection, kAcceptedSerialKey,
                                        std::to_string(serial));
}
