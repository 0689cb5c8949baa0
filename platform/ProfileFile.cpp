/*
 * Reads and writes INI profile files. GetProfileString streams the file line by line, tracks
 * whether the current section matches, and stops at the first matching key. WithProfileString
 * rewrites whole content in memory, and WriteProfileString feeds it the current file, or empty
 * text when that cannot be read, then stores the result with WriteFileAtomically. Section and key
 * names are compared ignoring ASCII case, and a leading UTF-8 byte-order mark is skipped.
 */
#include "platform/ProfileFile.h"

#include "platform/AsciiCase.h"

#include <functional>
#include <optional>
#include <vector>

#include "platform/File.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

// A line longer than this is cut; no profile value of the launcher comes near it.
constexpr size_t kLineMax = 65536;
// Editors put it before a UTF-8 text; the file is read as if it were not there,
// and a write keeps it.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool SameName(std::string_view a, std::string_view b) { return EqualIgnoringAsciiCase(a, b); }

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// Lines starting with ';' and lines without '=' are not entries. The key is the text before the
// first '=', and one pair of matching quotes around the value is dropped: `name = "a b"` gives key
// "name" and value `a b`, while a lone `"` is kept.
std::optional<KeyLine> KeyOf(std::string_view line) {
    std::string_view trimmed = TrimProfileText(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view value = TrimProfileText(trimmed.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return KeyLine{TrimProfileText(trimmed.substr(0, equals)), value};
}

// Calls `visit` for every line of the file, reading it in pieces; stops when it returns false.
void ForEachLine(std::string_view path, const std::function<bool(std::string_view)>& visit) {
    CFile file;
    if (!file.Open(path, CFile::Mode::Read)) return;
    std::string line;
    char buffer[65536];
    bool going = true;
    while (going) {
        size_t n = file.Read(buffer, sizeof buffer);
        for (size_t i = 0; i < n && going; ++i) {
            if (buffer[i] == '\n') {
                going = visit(line);
                line.clear();
            } else if (line.size() < kLineMax) {
                line.push_back(buffer[i]);
            }
        }
        // A short read is taken as the end of the file. A '\r' is left on each line for
        // TrimProfileText to strip.
        if (n < sizeof buffer) break;
    }
    // A last line with no newline after it is still visited, unless a visit already asked to stop.
    if (going && !line.empty()) visit(line);
}

// The first line without the byte-order mark in front of it.
std::string_view WithoutByteOrderMark(std::string_view line, bool first) {
    if (first && line.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
        line.remove_prefix(kUtf8ByteOrderMark.size());
    return line;
}

std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A newline at the very end adds no empty line: "a\nb\n" gives {"a", "b"}.
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string_view TrimProfileText(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return text.substr(begin, end - begin);
}

std::optional<std::string_view> ProfileSectionOf(std::string_view line) {
    line = TrimProfileText(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after ']' is ignored ("[ Game ] x" gives "Game"), and "[]" gives an empty name.
    return TrimProfileText(line.substr(1, close - 1));
}

std::string GetProfileString(std::string_view file, std::string_view section, std::string_view key) {
    std::string result;
    bool inSection = false;
    bool first = true;
    ForEachLine(file, [&](std::string_view line) {
        line = WithoutByteOrderMark(line, first);
        first = false;
        if (auto name = ProfileSectionOf(line)) {
            // A later section with the same name turns matching on again, so the first matching
            // key anywhere in the file wins.
            inSection = SameName(*name, section);
            return true;
        }
        if (!inSection) return true;
        auto entry = KeyOf(line);
        if (!entry || !SameName(entry->key, key)) return true;
        result = std::string(entry->value.substr(0, kProfileValueMax));
        return false;
    });
    return result;
}

std::string WithProfileString(std::string_view content, std::string_view section, std::string_view key,
                              std::string_view value) {
    // CR LF is used when the content has any CR LF or is empty, LF otherwise; every line is
    // written back with that one ending.
    const char* newline = (content.find("\r\n") != std::string_view::npos || content.empty()) ? "\r\n" : "\n";
    std::string_view text = WithoutByteOrderMark(content, true);
    std::vector<std::string> lines = SplitLines(std::string(text));
    std::string entry = std::string(key) + "=" + std::string(value);

    std::optional<size_t> sectionLine, lastInSection, keyLine;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = ProfileSectionOf(lines[i])) {
            // Only the first section with the name is searched: the next header after it ends the
            // scan.
            if (inSection) break;
            inSection = SameName(*name, section);
            // lastInSection starts at the header, so a new key goes right after the header of an
            // empty section. Otherwise it goes after the last non-blank line: in ["[A]", "x=1",
            // "", "[B]"] a new key lands at index 2, ahead of the blank line.
            if (inSection) sectionLine = lastInSection = i;
            continue;
        }
        if (!inSection) continue;
        if (!TrimProfileText(lines[i]).empty()) lastInSection = i;
        auto found = KeyOf(lines[i]);
        if (found && SameName(found->key, key)) {
            keyLine = i;
            break;
        }
    }
    if (keyLine) {
        lines[*keyLine] = entry;
    } else if (sectionLine) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastInSection + 1), entry);
    } else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    // Keeps the byte-order mark that was skipped, if any, at the front of the output.
    std::string output(content.substr(0, content.size() - text.size()));
    for (const std::string& line : lines) output += line + newline;
    return output;
}

bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key, std::string_view value) {
    return WriteFileAtomically(file, WithProfileString(ReadWholeFile(file).value_or(""), section, key, value));
}

}  // namespace platform
