#pragma once
// The local version record Version.ini with its recovery marker StartUpdate, and
// the published list UpdateVersion.ini, both in the game folder, with the version
// numbers a run takes from them.
#include <cstdint>
#include <string>
#include <string_view>

#include "pack/IPackHost.h"

constexpr const char* kLocalRecordFile = "Version.ini";
constexpr const char* kVersionSection = "Version";

constexpr const char* kMarkerExtractStart = "EXTRACT_START";
constexpr const char* kMarkerExtractEnd = "EXTRACT_END";
constexpr const char* kMarkerFileSizeError = "FILE_SIZE_ERR";

// The patch whose update pack the last merge took in, written as it begins.
// Beside StartUpdate "UPDATE_END" and a CurrentVersion one below it, it says
// that merge went through: that patch's pack must not be merged a second time.
constexpr const char* kMergeVersionKey = "MergeVersion";

// The Serial of the last signed list the installation accepted: a launcher that
// holds velmor.pub refuses a list below it, an older release served again.
constexpr const char* kAcceptedSerialKey = "AcceptedSerial";

// The launcher's own updater version: a published UpdaterVersion above it is newer.
constexpr uint32_t kOwnUpdaterVersion = 9;

// A number as atoi reads it: leading blanks, a sign, digits up to the first
// other character; the low 32 bits of the value.
uint32_t ParseRecordNumber(std::string_view text);

class CVersionRecords {
public:
    // The game folder whose records these are; the numbers start at 0.
    explicit CVersionRecords(std::string gameFolder = {});

    const std::string& GameFolder() const { return m_gameFolder; }
    // A file of the game folder.
    std::string File(std::string_view name) const;

    // Version.ini holds CheckVersion 2.
    bool HasValidLocalRecord() const;
    // Takes the installed version and settles the recovery marker: a run cut off
    // inside a pack change counts as version 0 (reinstall).
    bool ReadLocalVersion();
    // Reads the downloaded UpdateVersion.ini (and the test channel's values over it)
    // and deletes it. Every value is taken only once the list is accepted.
    bool ReadVersionList();
    // Why the last list was rejected; empty when it was read.
    const std::string& ListProblem() const { return m_strListProblem; }
    bool IsPatchingPublished() const { return m_publishedCheckVersion == 2; }
    bool SaveCurrentVersion() const;
    // Records, before a merge begins, the patch whose update pack it takes in.
    bool SaveMergeVersion() const;
    // The Serial of the last signed list accepted here; 0 before the first (or
    // for a value that is no plain number, which only a hand can have written).
    uint64_t AcceptedSerial() const;
    bool SaveAcceptedSerial(uint64_t serial) const;
    // Writes the marker (or the empty value) as StartUpdate of Version.ini.
    bool WriteStartUpdate(std::string_view marker) const;
    // The test-channel file "UpdateVersion-qrx-.ini" lies in the game folder.
    bool IsTestChannel() const;

    // The run moves on to the next patch.
    void AdvanceCurrentVersion() { ++m_currentVersion; }
    // A newer launcher that cannot be handed over to (no game installed) is ignored.
    void IgnoreNewerUpdater() { m_bUpdaterOutdated = false; }

    uint32_t BaseVersion() const { return m_baseVersion; }
    uint32_t TargetVersion() const { return m_targetVersion; }
    uint32_t CurrentVersion() const { return m_currentVersion; }
    uint32_t UpdaterVersion() const { return m_updaterVersion; }
    uint32_t PublishedCheckVersion() const { return m_publishedCheckVersion; }
    // The pending patch whose update pack the game pack already holds: a run
    // ended after that merge but before the patch was recorded. 0 for none.
    uint32_t MergedVersion() const { return m_mergedVersion; }
    bool UpdaterOutdated() const { return m_bUpdaterOutdated; }

private:
    std::string ReadLocalKey(const char* key) const;
    bool WriteVersionNumber(const char* key, uint32_t version) const;
    // The test-channel file's value of a key replaces the published one; its
    // presence is asked anew for every key.
    void ApplyTestChannel(const char* key, uint32_t& value) const;

    std::string m_gameFolder;
    uint32_t m_baseVersion = 0;
    uint32_t m_targetVersion = 0;
    uint32_t m_currentVersion = 0;
    uint32_t m_updaterVersion = 0;
    uint32_t m_publishedCheckVersion = 0;
    uint32_t m_mergedVersion = 0;
    bool m_bUpdaterOutdated = false;
    std::string m_strListProblem;
};
