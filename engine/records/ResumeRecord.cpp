/*
 * Reads, writes and removes the ".resume" side file kept beside a partial download, and recognises
 * such side files by name in the game folder. Reading splits the file into lines and takes only
 * the four known keys, each with a value that passes its check; any other line refuses the whole
 * record, so a doubtful record never yields a partial resume. Writing puts the same four keys in a
 * fixed order into one atomic write.
 */
#include "engine/records/ResumeRecord.h"

#include <regex>

#include "engine/records/PatchHost.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/PlainNumber.h"

namespace {

// A side file is a few hundred bytes; anything larger is not one.
constexpr uint64_t kRecordLimit = 16 * 1024;

constexpr std::string_view kUrlKey = "Url";
constexpr std::string_view kSizeKey = "Size";
constexpr std::string_view kKeptKey = "Kept";
constexpr std::string_view kValidatorKey = "Validator";

// Values go into request headers: printable bytes only, never a line break.
bool IsHeaderText(std::string_view text) {
    // An empty value is refused, so a record with an empty Url or Validator neither reads back nor
    // gets written.
    if (text.empty()) return false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Control bytes below 0x20, CR and LF among them, and DEL are refused; bytes from 0x80 up
        // pass unchanged.
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool ParseCount(std::string_view text, int64_t& value) {
    std::optional<int64_t> count = platform::ParsePlainSize(text);
    // On a failed parse the field keeps its earlier value and the caller refuses the record.
    if (count) value = *count;
    return count.has_value();
}

}  // namespace

std::string ResumeRecordPath(std::string_view file) { return std::string(file) + std::string(kResumeRecordSuffix); }

std::optional<SResumeRecord> ReadResumeRecord(std::string_view file) {
    // Asking for one byte more than the limit lets the size check below catch an oversized file:
    // any content over 16384 bytes is refused.
    std::optional<std::string> content = platform::ReadWholeFile(ResumeRecordPath(file), kRecordLimit + 1);
    if (!content || content->size() > kRecordLimit) return std::nullopt;
    SResumeRecord record;
    bool hasSize = false;
    bool hasKept = false;
    std::string_view rest(*content);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a newline; npos then empties `rest` and ends the loop after it.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        // A known key whose value fails its check falls to the final branch and refuses the
        // record, as an unknown key does. A repeated key is not refused: its later value
        // overwrites the earlier one.
        if (key == kUrlKey && IsHeaderText(value)) {
            record.url = value;
        } else if (key == kValidatorKey && IsHeaderText(value)) {
            record.validator = value;
        } else if (key == kSizeKey && ParseCount(value, record.size)) {
            hasSize = true;
        } else if (key == kKeptKey && ParseCount(value, record.kept)) {
            hasKept = true;
        } else {
            return std::nullopt;
        }
    }
    if (!hasSize || !hasKept || record.url.empty() || record.validator.empty()) return std::nullopt;
    // Kept must lie strictly inside the file: with Size=1000, Kept=1000 or Kept=0 is refused,
    // since neither leaves a tail to resume.
    if (record.kept <= 0 || record.kept >= record.size) return std::nullopt;
    return record;
}

bool WriteResumeRecord(std::string_view file, const SResumeRecord& record) {
    // The reader's own check, so a line break in the URL cannot add a line to the file.
    if (!IsHeaderText(record.url) || !IsHeaderText(record.validator)) return false;
    std::string content;
    content.append(kUrlKey).append("=").append(record.url).append("\n");
    content.append(kSizeKey).append("=").append(std::to_string(record.size)).append("\n");
    content.append(kKeptKey).append("=").append(std::to_string(record.kept)).append("\n");
    content.append(kValidatorKey).append("=").append(record.validator).append("\n");
    return platform::WriteFileAtomically(ResumeRecordPath(file), content);
}

void RemoveResumeRecord(std::string_view file) { platform::RemoveAtomicallyWrittenFile(ResumeRecordPath(file)); }

void RemoveDownloadedFile(std::string_view file) {
    RemoveResumeRecord(file);
    platform::RemoveFile(file);
}

bool IsResumeRecordName(std::string_view name) {
    std::string lower = platform::ToLowerAscii(std::string(name));
    // The copy suffix is stripped first, so the copy that an atomic write of "pv0002.patch.resume"
    // uses matches too.
    if (lower.ends_with(platform::kAtomicWriteCopySuffix))
        lower.resize(lower.size() - platform::kAtomicWriteCopySuffix.size());
    if (!lower.ends_with(kResumeRecordSuffix)) return false;
    lower.resize(lower.size() - kResumeRecordSuffix.size());
    // "pv", at least four digits, then ".patch", over the whole name: "pv0002.patch" and
    // "pv12345.patch" match, "pv002.patch" does not.
    static const std::regex patch("pv[0-9]{4,}\\.patch");
    return lower == kNewUpdaterFile || std::regex_match(lower, patch);
}
