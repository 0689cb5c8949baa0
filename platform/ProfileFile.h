#pragma once
// INI ("profile") files with the semantics the version records rely on: names
// compared without regard to case, an empty value equals an absent one, a write
// replaces or adds the key (creating file and section) and never leaves a
// half-written file behind.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Longest value handed back (a 255-byte buffer with its terminating zero).
constexpr size_t kProfileValueMax = 254;

// A line as the reader sees it: without the blanks and tabs around it (and the
// carriage return of a CR LF file).
std::string_view TrimProfileText(std::string_view text);
// The section name of a "[name]" line; nothing for any other line.
std::optional<std::string_view> ProfileSectionOf(std::string_view line);

// The value, or an empty text when the file, section or key is absent.
std::string GetProfileString(std::string_view file, std::string_view section, std::string_view key);
bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key, std::string_view value);
// The same write done on a file's content in memory: the new content.
std::string WithProfileString(std::string_view content, std::string_view section, std::string_view key,
                              std::string_view value);

}  // namespace platform
