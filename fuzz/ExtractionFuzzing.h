#pragma once
// What the archive fuzz targets share: a host that reports nowhere and never
// stops, and a scratch folder that lives as long as the process.
#include "fuzz/ScratchFolder.h"
#include "patcharchive/IExtractionHost.h"

class CQuietHost : public IExtractionHost {
public:
    void SetFileProgressRange(uint64_t, uint64_t) override {}
    void SetFileProgressPos(uint64_t) override {}
    void SetExtractedBytes(uint32_t) override {}
    bool IsStopRequested() override { return false; }
};
