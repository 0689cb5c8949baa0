/*
 * Extracts every entry of a patch archive below a destination folder. It reports progress through
 * the host and stops between entries when the host asks. Extract sums the file sizes for the
 * progress range, extracts the entries in index order and flushes the file system at the end.
 * ExtractPatchArchive turns exceptions into a failure text naming the entry in progress, whose
 * name Extract clears after each finished entry.
 */
#include "patcharchive/PatchExtraction.h"

#include <new>

#include "patcharchive/EntryRules.h"
#include "patcharchive/FileError.h"
#include "patcharchive/ZipArchive.h"
#include "patcharchive/ZipException.h"
#include "platform/FileSystemSync.h"

namespace {

int Extract(std::string_view archivePath, std::string_view destination, ExtractionProgress& progress) {
    CZipArchive archive;
    SetPatchBufferSizes(archive);
    archive.Open(archivePath);
    uint64_t total = 0;
    CZipFileHeader header;
    for (int index = 0; index < archive.GetEntryCount(); ++index) {
        // Directory entries, and indices whose info cannot be read, add nothing, so the range
        // counts only the bytes of file entries.
        if (!archive.IsDirectoryEntry(index) && archive.GetEntryInfo(header, index)) total += header.m_uUncomprSize;
    }
    progress.host.SetFileProgressRange(0, total);
    progress.host.SetFileProgressPos(0);
    progress.Reset();
    for (int index = 0; index < archive.GetEntryCount(); ++index) {
        // The first entry that fails ends the extraction with kExtractFailed, and later entries
        // are not attempted.
        if (!archive.ExtractEntry(index, destination, progress)) return kExtractFailed;
        progress.entry.clear();
        // A stop request is honoured only after the current entry is complete, and a stopped
        // extraction skips the final flush.
        if (progress.host.IsStopRequested()) {
            archive.Close();
            return kExtractStopped;
        }
    }
    archive.Close();
    // The caller records the extraction as done next; what it wrote must be on
    // disk first, or a crash could leave empty game files behind that record.
    if (!platform::SyncFileSystemOf(destination)) {
        progress.failure = "cannot flush the extracted files to disk";
        return kExtractFailed;
    }
    return kExtractDone;
}

}  // namespace

int ExtractPatchArchive(std::string_view archivePath, std::string_view destination, IExtractionHost& host,
                        std::string* failure) {
    ExtractionProgress progress(host);
    std::string reason;
    try {
        int result = Extract(archivePath, destination, progress);
        // Done and stopped results return here. Only a failure goes on and takes its reason from
        // progress.failure.
        if (result != kExtractFailed) return result;
        reason = progress.failure;
    } catch (const CZipException& error) {
        // progress.entry is still set when an exception leaves mid-entry, so the message names
        // that entry. Between entries it is empty and the reason stands alone.
        reason = NamingTheEntry(progress.entry, error.what());
    } catch (const CFileError& error) {
        reason = NamingTheEntry(progress.entry, error.what());
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    }
    // `failure` may be null when the caller needs only the result.
    if (failure) *failure = reason;
    return kExtractFailed;
}
