#pragma once
// The side file that a resumable download keeps beside its file while the file
// is incomplete ("pv0002.patch.resume"): the answer the kept bytes came from
// (its URL, the file's size and the validator that names that version of it)
// and how many of the bytes are provably on disk. It is written atomically,
// only after the bytes it counts were flushed, and it goes when the file is
// complete or deleted. Without one, a download starts from its first byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SResumeRecord {
    std::string url;
    int64_t size = 0;       // the whole file's
    int64_t kept = 0;       // bytes from the start that are on disk
    std::string validator;  // strong ETag or Last-Modified, for If-Range
};

constexpr std::string_view kResumeRecordSuffix = ".resume";

// The side file of the download into `file`.
std::string ResumeRecordPath(std::string_view file);
// The side file of `file`; nothing when there is none, or when it is not sound
// (0 < kept < size, a validator and a URL, each on a line of its own).
std::optional<SResumeRecord> ReadResumeRecord(std::string_view file);
bool WriteResumeRecord(std::string_view file, const SResumeRecord& record);
// Removes the side file of `file`, when there is one.
void RemoveResumeRecord(std::string_view file);
// Deletes a downloaded file together with its side file: the side file first,
// so that it never outlives the bytes it speaks for.
void RemoveDownloadedFile(std::string_view file);
// A name in the game folder that is the side file of one of the launcher's own
// downloads (a patch archive, the new launcher), or the copy its write uses.
bool IsResumeRecordName(std::string_view name);
