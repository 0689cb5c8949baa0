#pragma once
// How the pack code and the extraction reach the window while a patch is applied:
// the status line, the file progress bar, the recovery marker, the extracted
// bytes counter and the run's stop event.
#include "pack/IPackHost.h"
#include "patcharchive/IExtractionHost.h"

namespace platform {
class CManualResetEvent;
}
class CUpdateSurface;
class CVersionRecords;

class CSurfacePackHost : public IPackHost {
public:
    CSurfacePackHost(CUpdateSurface& surface, const CVersionRecords& records)
        : m_surface(surface), m_records(records) {}

    void ShowStatusError(const std::string& text) override;
    void SetFileProgressRange(uint64_t minimum, uint64_t maximum) override;
    void SetFileProgressPos(uint64_t position) override;
    bool WriteStartUpdate(const std::string& marker) override;

private:
    CUpdateSurface& m_surface;
    const CVersionRecords& m_records;
};

class CSurfaceExtractionHost : public IExtractionHost {
public:
    CSurfaceExtractionHost(CUpdateSurface& surface, const platform::CManualResetEvent& stopEvent)
        : m_surface(surface), m_stopEvent(stopEvent) {}

    void SetFileProgressRange(uint64_t minimum, uint64_t maximum) override;
    void SetFileProgressPos(uint64_t position) override;
    void SetExtractedBytes(uint32_t count) override;
    bool IsStopRequested() override;

private:
    CUpdateSurface& m_surface;
    const platform::CManualResetEvent& m_stopEvent;
};
