// delete.lst: paths taken out of the game pack after the last patch of a run.
#include <algorithm>

#include "pack/DeleteList.h"
#include "pack/PackUpdater.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

// Rest space lists longer than this are cut down to kRestSpaceKeep entries.
constexpr size_t kRestSpaceLimit = 700;
constexpr size_t kRestSpaceKeep = 500;
// The list is read line by line into a 2048-byte buffer: longer lines come in pieces.
constexpr size_t kLinePiece = 2047;

// Text mode: a carriage return before a line feed is dropped.
std::string FromTextMode(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text.push_back(raw[i]);
    }
    return text;
}

// A line's path as RemovePath walks it: a component between two separators, or
// before the first or after the last, that is empty names no folder or file.
bool HasEmptyComponent(std::string_view path) {
    size_t start = 0;
    for (;;) {
        size_t separator =
            std::min(platform::FindCharacter(path, start, '\\'), platform::FindCharacter(path, start, '/'));
        if (separator == start || (separator == std::string_view::npos && start == path.size())) return true;
        if (separator == std::string_view::npos) return false;
        start = separator + 1;
    }
}

std::string JudgePath(std::string_view path) {
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "holds a control character";
    if (!platform::IsGbk(path)) return "is not GBK text, the code page of pack names, so it names no pack file";
    if (HasEmptyComponent(path)) return "has an empty folder or file name, so it removes nothing";
    return {};
}

}  // namespace

std::vector<DeleteListFinding> FindDeleteListProblems(std::string_view raw) {
    std::vector<DeleteListFinding> findings;
    std::string text = FromTextMode(std::string(raw));
    size_t number = 0;
    for (size_t start = 0; start < text.size(); ++number) {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string::npos ? text.size() : newline;
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::string at = "line " + std::to_string(number + 1) + " ";
        if (line.size() > kLinePiece) {
            findings.push_back({true, at + "is longer than " + std::to_string(kLinePiece) +
                                          " bytes: it is read in pieces, each taken as a path of its own"});
            continue;
        }
        size_t cut = line.find_first_of(std::string_view("\t\0", 2));
        std::string_view path = line.substr(0, cut);
        std::string shown = "('" + platform::GbkToUtf8(path) + "') ";
        if (cut != std::string_view::npos && line[cut] == '\0') {
            findings.push_back({true, at + shown + "holds a zero byte: what follows it is ignored"});
        } else if (cut != std::string_view::npos) {
            findings.push_back({false, at + shown + "holds a tab: what follows it is ignored"});
        }
        if (std::string problem = JudgePath(path); !problem.empty()) findings.push_back({true, at + shown + problem});
    }
    return findings;
}

bool CPackUpdater::ApplyDeleteList() {
    m_strFailure.clear();
    m_pGameRoot = std::make_unique<PackFolder>();
    ClearRestSpace();
    if (!m_headerFile.Open(m_strDataHeader, platform::CFile::Mode::Read)) {
        return FailOnFile(m_strDataHeader, m_headerFile.LastError());
    }
    CHeaderReader reader(m_headerFile);
    bool loaded = ReadGameHeader(reader, false, m_headerBlock);
    m_headerFile.Close();
    if (!loaded) return FailDamagedHeader(m_strDataHeader, "a game pack");

    std::string listPath = InFolder("delete.lst");
    std::optional<std::string> raw = platform::ReadWholeFile(listPath);
    if (!raw) return true;
    std::string text = FromTextMode(*raw);
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(start + kLinePiece, text.size());
        size_t newline = text.find('\n', start);
        if (newline != std::string::npos && newline < end) end = newline + 1;
        std::string_view piece(text.data() + start, end - start);
        // A line ends at its first tab or line feed (or a stray zero byte).
        piece = piece.substr(0, piece.find_first_of(std::string_view("\t\n\0", 3)));
        RemovePath(piece);
        start = end;
    }
    m_bChanged = true;
    platform::RemoveFile(listPath);
    return true;
}

bool CPackUpdater::SaveDataHeader() {
    // A header that was not read completely must never be written back.
    if (!m_bLoaded) return Fail(m_strDataHeader + " was not read completely and is not written back");
    bool dropped = false;
    if (m_restSpace.Count() > kRestSpaceLimit) {
        // The front holds the smallest regions read from data.vah.
        while (m_restSpace.Count() > kRestSpaceKeep) m_uWastedBytes += m_restSpace.TakeFront().Size;
        dropped = true;
    }
    if (!m_bChanged && !dropped) return true;
    return WriteGameHeader(m_uGameStamp, m_uGameFileCount) || Fail(m_strDataHeader + " cannot be written");
}
