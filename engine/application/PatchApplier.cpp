#include "engine/application/PatchApplier.h"

#include <new>

#include "engine/application/PatchHosts.h"
#include "engine/records/PatchHost.h"
#include "engine/records/ResumeRecord.h"
#include "engine/records/VersionRecords.h"
#include "engine/surface/StringTable.h"
#include "engine/surface/UpdateSurface.h"
#include "pack/PackUpdater.h"
#include "patcharchive/PatchExtraction.h"
#include "platform/Event.h"
#include "platform/FileSystem.h"

namespace {

constexpr const char* kUpdateHeader = "update.vah";
constexpr const char* kUpdateData = "update.vaf";
constexpr const char* kUpdateLog = "update.log";
constexpr const char* kDeleteList = "delete.lst";

// The pack object together with the host it reports through, so that the host
// lives exactly as long as the pack that holds a reference to it.
struct PackWithHost {
    PackWithHost(CUpdateSurface& surface, const CVersionRecords& records)
        : host(surface, records), pack(host, records.GameFolder()) {}
    CSurfacePackHost host;
    CPackUpdater pack;
};

}  // namespace

CPatchApplier::CPatchApplier(CUpdateSurface& surface, CVersionRecords& records,
                             const platform::CManualResetEvent& stopEvent)
    : m_surface(surface), m_records(records), m_stopEvent(stopEvent) {}

CPatchApplier::~CPatchApplier() = default;

bool CPatchApplier::CreatePackUpdater() {
    // Only one pack object may exist at a time: the old one goes first.
    m_pPackUpdater.reset();
    try {
        auto holder = std::make_shared<PackWithHost>(m_surface, m_records);
        m_pPackUpdater = std::shared_ptr<CPackUpdater>(holder, &holder->pack);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CPatchApplier::ApplyPatch(uint64_t archiveSize) {
    m_records.WriteStartUpdate(kMarkerExtractStart);
    if (!m_surface.HasFreeDiskSpace(3 * archiveSize)) {
        m_surface.ShowStatusError(LoadStringText(107) + "c11");
        m_records.WriteStartUpdate("");
        return false;
    }
    m_surface.SetStatusText(LoadStringText(108));
    std::string archive = m_records.File(PatchFileName(m_records.CurrentVersion()));
    std::string destination = m_records.GameFolder().empty() ? "." : m_records.GameFolder();
    m_surface.SetControlText(ESurfaceControl::ByteCounter, "");
    m_surface.SetControlText(ESurfaceControl::Rate, "");

    CSurfaceExtractionHost extraction(m_surface, m_stopEvent);
    m_strExtractFailure.clear();
    int extracted = ExtractPatchArchive(archive, destination, extraction, &m_strExtractFailure);
    if (extracted == kExtractFailed) {
        m_surface.ShowStatusError(LoadStringText(109) + "c12");
        return false;
    }
    if (extracted == kExtractStopped) {
        m_records.WriteStartUpdate("");
        return false;
    }
    m_records.WriteStartUpdate(kMarkerExtractEnd);

    if (m_records.CurrentVersion() == m_records.MergedVersion()) {
        // The pack holds this patch's files already; a second merge would lay
        // them out anew and leave data.vaf unlike that of a run never cut off.
        m_bPackChanged = true;
        for (const char* name : {kUpdateData, kUpdateHeader, kUpdateLog}) platform::RemoveFile(m_records.File(name));
    } else if (platform::RegularFileExists(m_records.File(kUpdateHeader)) &&
               platform::RegularFileExists(m_records.File(kUpdateData))) {
        uint64_t packSize = platform::FileSize(m_records.File(kUpdateData)).value_or(0);
        if (!m_surface.HasFreeDiskSpace(2 * packSize)) {
            m_surface.ShowStatusError(LoadStringText(110) + "c13");
            return false;
        }
        m_surface.SetStatusText(LoadStringText(111));
        m_surface.SetControlText(ESurfaceControl::ByteCounter, "");
        if (!CreatePackUpdater()) {
            m_surface.ShowStatusError(LoadStringText(126) + ": " + LoadStringText(112) + "c14");
            return false;
        }
        m_bPackChanged = true;
        m_records.SaveMergeVersion();
        if (!m_pPackUpdater->MergeUpdatePack()) return false;
    }
    // Each patch's deletion list is applied with its patch, before the patch is
    // recorded: a later patch of the same run would overwrite the file or bring
    // a deleted entry back, and a run ending after the record would lose it.
    if (platform::RegularFileExists(m_records.File(kDeleteList)) && !FinalizePatches()) {
        ShowDeleteListError();
        return false;
    }
    if (!m_records.SaveCurrentVersion()) {
        m_surface.ShowStatusError("SaveLocalVersion Error");
        return false;
    }
    RemoveDownloadedFile(archive);
    return !m_stopEvent.IsSet();
}

std::string CPatchApplier::FailureDetail() const {
    if (!m_strExtractFailure.empty()) return m_strExtractFailure;
    return m_pPackUpdater ? m_pPackUpdater->Failure() : std::string();
}

void CPatchApplier::ShowDeleteListError() { m_surface.ShowStatusError(LoadStringText(126) + ": delete list" + "c47"); }

bool CPatchApplier::FinalizePatches() {
    if (!m_bPackChanged && !platform::RegularFileExists(m_records.File(kDeleteList))) return true;
    if (!CreatePackUpdater()) return false;
    m_records.WriteStartUpdate(kMarkerUpdateStart);
    if (!m_pPackUpdater->ApplyDeleteList()) return false;
    if (!m_pPackUpdater->SaveDataHeader()) return false;
    m_records.WriteStartUpdate(kMarkerUpdateEnd);
    return true;
}
