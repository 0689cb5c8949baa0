/*
 * Reads every entry of a patch as the extraction would, but hands the bytes to a sink instead of
 * writing files. Each entry is planned with PlanEntry, opened, read in 65535-byte chunks and
 * closed, and closing checks its CRC-32. ReadEntries returns the first failure as text.
 * ReadPatchArchive turns exceptions into the same wording and names the entry that was being read.
 */
#include "patcharchive/PatchReading.h"

#include <new>

#include "patcharchive/EntryRules.h"
#include "patcharchive/FileError.h"
#include "patcharchive/ZipArchive.h"
#include "patcharchive/ZipException.h"

namespace {

constexpr uint32_t kChunkSize = 65535;

// The failure of the first entry that cannot be read; `entry` names the one being read.
std::string ReadEntries(std::string_view archivePath, IPatchEntrySink& sink, std::string& entry) {
    CZipArchive archive;
    SetPatchBufferSizes(archive);
    archive.Open(archivePath);
    CZipAutoBuffer chunk(kChunkSize);
    for (int index = 0; index < archive.GetEntryCount(); ++index) {
        CZipFileHeader header;
        if (!archive.GetEntryInfo(header, index)) return "no entry " + std::to_string(index);
        EntryPlan plan = PlanEntry(header);
        if (!plan.refusal.empty()) return plan.refusal;
        // Folder entries carry no bytes, so the sink never hears of them.
        if (plan.folder) continue;
        if (!archive.OpenEntry(index)) return DescribeOpenRefusal(header);
        // `entry` is set only once OpenEntry succeeds, so an exception thrown while opening (a bad
        // local header) carries no entry name. It is cleared after a complete close.
        entry = plan.name;
        sink.BeginFile(plan.relative, header.m_uUncomprSize);
        uint32_t count = 0;
        do {
            count = archive.ReadEntry(chunk.Data(), kChunkSize);
            sink.Consume(chunk.Data(), count);
        } while (count == kChunkSize);
        int result = archive.CloseEntry();
        // Without a target path CloseEntry sets neither time nor attributes, so a short entry is
        // the only failure returned here. A bad CRC-32 throws instead.
        if (result != CZipArchive::kEntryComplete) return DescribeCloseResult(plan.name, result);
        entry.clear();
    }
    archive.Close();
    return {};
}

}  // namespace

std::string ReadPatchArchive(std::string_view archivePath, IPatchEntrySink& sink) {
    std::string entry;
    try {
        return ReadEntries(archivePath, sink, entry);
    } catch (const CZipException& error) {
        return NamingTheEntry(entry, error.what());
    } catch (const CFileError& error) {
        return NamingTheEntry(entry, error.what());
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
}
