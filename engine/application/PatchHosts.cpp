/*
 * Adapters that forward the pack and extraction callbacks to the update surface, the version
 * records and the stop event; each method is a single forward with no state of its own.
 */
#include "engine/application/PatchHosts.h"

#include "engine/records/VersionRecords.h"
#include "engine/surface/UpdateSurface.h"
#include "platform/Event.h"

void CSurfacePackHost::ShowStatusError(const std::string& text) { m_surface.ShowStatusError(text); }

void CSurfacePackHost::SetFileProgressRange(uint64_t minimum, uint64_t maximum) {
    m_surface.FileProgressBar().SetRange(minimum, maximum);
}

void CSurfacePackHost::SetFileProgressPos(uint64_t position) { m_surface.FileProgressBar().SetPos(position); }

bool CSurfacePackHost::WriteStartUpdate(const std::string& marker) { return m_records.WriteStartUpdate(marker); }

void CSurfaceExtractionHost::SetFileProgressRange(uint64_t minimum, uint64_t maximum) {
    m_surface.FileProgressBar().SetRange(minimum, maximum);
}

void CSurfaceExtractionHost::SetFileProgressPos(uint64_t position) { m_surface.FileProgressBar().SetPos(position); }

// Assigns the count, replacing the earlier value instead of adding to it.
void CSurfaceExtractionHost::SetExtractedBytes(uint32_t count) { m_surface.ExtractedBytes() = count; }

// Extraction polls this; it is true while the run's stop event is set.
bool CSurfaceExtractionHost::IsStopRequested() { return m_stopEvent.IsSet(); }
