#pragma once
// Applying a downloaded patch in the game folder: extraction, the merge of its
// update pack, its deletion list and the new CurrentVersion; and the final step
// of a run that changed the pack. Failures are shown on the surface.
#include <cstdint>
#include <memory>
#include <string>

class CPackUpdater;
class CUpdateSurface;
class CVersionRecords;
namespace platform {
class CManualResetEvent;
}

class CPatchApplier {
public:
    CPatchApplier(CUpdateSurface& surface, CVersionRecords& records, const platform::CManualResetEvent& stopEvent);
    ~CPatchApplier();
    CPatchApplier(const CPatchApplier&) = delete;
    CPatchApplier& operator=(const CPatchApplier&) = delete;

    // Applies the current patch from its archive of `archiveSize` bytes; false on a
    // failure (its text shown) or when the stop event was set.
    bool ApplyPatch(uint64_t archiveSize);
    // Applies delete.lst and saves the pack header when the run changed the pack
    // or a deletion list waits; false when that failed.
    bool FinalizePatches();
    // The deletion list, or the pack's final save, failed: c47.
    void ShowDeleteListError();

    // What the text of a failed run leaves out, for the command line's report:
    // the archive reader's reason after c12, the pack file at fault after the
    // pack's texts. Empty when there is nothing to add.
    std::string FailureDetail() const;
    // The pack object of the latest merge or final step, or null.
    const CPackUpdater* PackUpdater() const { return m_pPackUpdater.get(); }
    // Lets go of that pack object, so that another may be made.
    void ReleasePackUpdater() { m_pPackUpdater.reset(); }
    // A pack merge ran during this run.
    bool PackChanged() const { return m_bPackChanged; }

private:
    // Replaces the pack object by a fresh one; false when memory runs out.
    bool CreatePackUpdater();

    CUpdateSurface& m_surface;
    CVersionRecords& m_records;
    const platform::CManualResetEvent& m_stopEvent;
    std::shared_ptr<CPackUpdater> m_pPackUpdater;
    bool m_bPackChanged = false;
    // Why the last extraction failed (the entry and the cause).
    std::string m_strExtractFailure;
};
