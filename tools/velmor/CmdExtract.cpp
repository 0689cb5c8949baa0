// velmor extract: unpacks a patch archive exactly as the launcher does, so that a
// publisher can check a patch before publishing it.
#include <cstdio>
#include <string>
#include <vector>

#include "patcharchive/PatchExtraction.h"
#include "platform/Event.h"
#include "tools/velmor/Command.h"
#include "tools/velmor/TerminalProgress.h"

namespace {

// Runs the launcher's patch extraction with a terminal as its host. RunExtract takes ARCHIVE and
// FOLDER and hands ExtractPatchArchive a host object; the host draws the file progress range and
// position as a terminal bar and answers stop queries from the Ctrl-C event. Extracted-byte
// reports are ignored. The host keeps the last maximum and position, so the summary can still
// print them after the bar is finished. RunExtract then maps the extraction result to the
// command's exit status.
class CTerminalExtractionHost : public IExtractionHost {
public:
    // Only a reference is held, so the event must outlive the host.
    explicit CTerminalExtractionHost(const platform::CManualResetEvent& stop) : m_stop(stop) {}

    // The minimum is dropped; the bar always runs from zero to this maximum.
    void SetFileProgressRange(uint64_t, uint64_t maximum) override { m_uRange = maximum; }
    void SetFileProgressPos(uint64_t position) override {
        m_uPosition = position;
        m_progress.Update("extract", position, m_uRange);
    }
    void SetExtractedBytes(uint32_t) override {}
    bool IsStopRequested() override { return m_stop.IsSet(); }

    void Finish() { m_progress.Finish(); }
    uint64_t Position() const { return m_uPosition; }
    uint64_t Range() const { return m_uRange; }

private:
    const platform::CManualResetEvent& m_stop;
    CTerminalProgress m_progress;
    uint64_t m_uRange = 0;
    uint64_t m_uPosition = 0;
};

int RunExtract(const std::vector<std::string>& args) {
    CCommandLine line(args, {});
    const std::vector<std::string>& operands = line.Operands({"ARCHIVE", "FOLDER"});
    const std::string& archive = operands[0];
    const std::string& folder = operands[1];
    CTerminalExtractionHost host(StopOnInterrupt());
    std::string failure;
    int result = ExtractPatchArchive(archive, folder, host, &failure);
    // The bar is ended before any result line is printed, on every path.
    host.Finish();
    switch (result) {
        case kExtractDone:
            // The done line reports the range's maximum as the byte count, not the last position.
            std::printf("extracted %llu bytes into %s\n", static_cast<unsigned long long>(host.Range()),
                        folder.c_str());
            return kExitDone;
        case kExtractStopped:
            std::fprintf(stderr, "velmor extract: stopped after %llu of %llu bytes\n",
                         static_cast<unsigned long long>(host.Position()),
                         static_cast<unsigned long long>(host.Range()));
            return kExitFailed;  // the dispatcher makes it 130
        // Any other result, including failures, prints the archive path and the failure text
        // filled in by the extraction.
        default: std::fprintf(stderr, "velmor extract: %s: %s\n", archive.c_str(), failure.c_str()); return kExitFailed;
    }
}

CCommandRegistration registration({
    .name = "extract",
    .summary = "extract a patch archive into a folder as the launcher does",
    .usage = "velmor extract ARCHIVE FOLDER",
    .help = "Extracts every entry of the patch archive ARCHIVE into FOLDER the way the\n"
            "launcher does: existing files are replaced, folders are made as needed,\n"
            "entries get their times and attributes, every CRC is checked. Entries that\n"
            "would leave FOLDER, encrypted entries, damaged archives and what the launcher\n"
            "does not read (methods other than stored and deflated, ZIP64, more than\n"
            "65535 entries) are refused, with the entry and the cause; the file of an\n"
            "entry that fails is removed.\n\n"
            "Exit status: 0 done; 1 failed (the reason is printed); 2 a usage error;\n"
            "130 stopped by Ctrl-C (a second Ctrl-C ends at once).\n",
    .run = &RunExtract,
});

}  // namespace
