/*
 * Keeps the game pack's header in memory and converts it to and from its on-disk format: a folder
 * tree of file entries, a list of free regions (the rest space), and a few fixed fields. Readers
 * check every announced count against the bytes remaining before looping, and cap how deep folders
 * can nest. Path operations walk the game tree by splitting a path text at separators. Removing a
 * file moves its region into the rest space. LogicalEnd scans both the tree and the rest space to
 * find where appends go. The constructor allocates the process-wide copy buffer and the destructor
 * frees it; a second live instance throws.
 */
#include "pack/PackUpdater.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

// The copy buffer of the process; its presence marks the one live CPackUpdater.
std::unique_ptr<char[]> g_copyBuffer;

// Compared by ReadGameHeader only when compareMagic is set, and always written first by
// BuildGameHeader.
constexpr char kMagic[3] = {'V', 'A', 'H'};
// Smallest records a count can announce: a one-byte name and the fixed fields.
constexpr uint64_t kMinFileRecord = 4 + 1 + 8 + 4 + 4;
// A folder record has a name and two counts but no offset or size fields, so it is smaller than a
// file record.
constexpr uint64_t kMinFolderRecord = 4 + 1 + 4 + 4;

// Next separator at or after `from`. Pack names are GBK: the trail byte of a
// double-byte character is never taken for one.
size_t NextSeparator(std::string_view path, size_t from, bool slashToo) {
    size_t backslash = platform::FindCharacter(path, from, '\\');
    if (!slashToo) return backslash;
    // Both misses are npos, the largest size_t, so std::min still reports npos when neither
    // separator is found. For example, "a/b\c" searched from 0 gives 1 when slashToo is set and 3
    // when it is not.
    return std::min(backslash, platform::FindCharacter(path, from, '/'));
}

void ExtendToRegionsOf(const PackFolder& folder, uint64_t& end) {
    // Keeps the furthest end over every file in this subtree; the recursion visits each folder
    // once.
    for (const PackFileEntry& entry : folder.Files()) end = std::max(end, entry.Offset + RegionLength(entry));
    for (const auto& child : folder.Folders()) ExtendToRegionsOf(*child, end);
}

bool CountFits(int32_t count, uint64_t recordSize, const CHeaderReader& reader) {
    // A count is at most 2^31-1, so multiplying it by a small record size cannot overflow
    // uint64_t. Example: 100 files need at least 2100 bytes left in the header.
    return count >= 0 && static_cast<uint64_t>(count) * recordSize <= reader.Remaining();
}

}  // namespace

char* CPackUpdater::CopyBuffer() { return g_copyBuffer.get(); }

CPackUpdater::CPackUpdater(IPackHost& host, std::string folder)
    : m_host(host),
      m_strFolder(std::move(folder)),
      m_pGameRoot(std::make_unique<PackFolder>()),
      m_pUpdateRoot(std::make_unique<PackFolder>()) {
    // Thrown before g_copyBuffer is touched, so the live instance keeps its buffer.
    if (g_copyBuffer) throw std::logic_error("a second CPackUpdater while one exists");
    m_strDataHeader = InFolder("data.vah");
    m_strUpdateHeader = InFolder("update.vah");
    // The data files and the log are named after their headers.
    m_strDataFile = m_strDataHeader.substr(0, m_strDataHeader.size() - 1) + "f";
    m_strUpdateFile = m_strUpdateHeader.substr(0, m_strUpdateHeader.size() - 1) + "f";
    m_strUpdateLog = m_strUpdateHeader.substr(0, m_strUpdateHeader.size() - 3) + "log";
    g_copyBuffer.reset(new char[kCopyBufferSize]);  // no need to clear what every copy overwrites
}

CPackUpdater::~CPackUpdater() {
    CloseAll();
    g_copyBuffer.reset();
}

bool CPackUpdater::Fail(std::string text) {
    m_strFailure = std::move(text);
    return false;
}

bool CPackUpdater::FailOnFile(const std::string& path, int osError) {
    // Existence is checked again so that a missing file reports "no such file" instead of the OS
    // reason. An osError of 0, as the existence checks pass, gives "cannot be opened".
    if (!platform::PathExists(path)) return Fail(path + ": no such file");
    return Fail(path + ": " + (osError ? std::strerror(osError) : "cannot be opened"));
}

bool CPackUpdater::FailDamagedHeader(const std::string& path, const char* kind) {
    return Fail(path + " is damaged: not " + kind + " header");
}

std::string CPackUpdater::InFolder(std::string_view name) const { return platform::JoinPath(m_strFolder, name); }

void CPackUpdater::CloseAll() {
    // The batch and the window were built on m_dataFile and m_updateDataFile, so they are
    // destroyed before those files close.
    m_pBatch.reset();
    m_pUpdateWindow.reset();
    m_dataFile.Close();
    m_headerFile.Close();
    m_updateDataFile.Close();
    m_updateHeaderFile.Close();
}

bool CPackUpdater::ReadFolder(CHeaderReader& reader, PackFolder& folder) {
    std::string name;
    if (!reader.ReadName(name)) return false;
    folder.SetName(std::move(name));
    return ReadFolderBody(reader, folder, 0);
}

bool CPackUpdater::ReadFolderBody(CHeaderReader& reader, PackFolder& folder, int depth) {
    int32_t fileCount = 0;
    if (!reader.ReadI32(fileCount) || !CountFits(fileCount, kMinFileRecord, reader)) return false;
    for (int32_t i = 0; i < fileCount; ++i) {
        PackFileEntry entry;
        if (!reader.ReadName(entry.Name) || !reader.ReadU64(entry.Offset) || !reader.ReadU32(entry.Size) ||
            !reader.ReadU32(entry.Extra)) {
            return false;
        }
        folder.AppendFile(std::move(entry));
    }
    int32_t folderCount = 0;
    if (!reader.ReadI32(folderCount) || !CountFits(folderCount, kMinFolderRecord, reader)) return false;
    // The root is depth 0. A folder at kMaxFolderDepth may still hold files, but not subfolders.
    if (folderCount > 0 && depth >= kMaxFolderDepth) return false;
    for (int32_t i = 0; i < folderCount; ++i) {
        std::string name;
        if (!reader.ReadName(name)) return false;
        // The child is appended before its body is read, so a failure leaves a partly filled tree;
        // ReadGameHeader then leaves m_bLoaded false.
        if (!ReadFolderBody(reader, folder.AppendFolder(std::move(name)), depth + 1)) return false;
    }
    return true;
}

void CPackUpdater::WriteFolder(CHeaderWriter& writer, const PackFolder& folder) const {
    writer.WriteName(folder.Name());
    writer.WriteI32(static_cast<int32_t>(folder.Files().size()));
    for (const PackFileEntry& entry : folder.Files()) {
        writer.WriteName(entry.Name);
        writer.WriteU64(entry.Offset);
        writer.WriteU32(entry.Size);
        writer.WriteU32(entry.Extra);
    }
    writer.WriteI32(static_cast<int32_t>(folder.Folders().size()));
    for (const auto& child : folder.Folders()) WriteFolder(writer, *child);
}

bool CPackUpdater::ReadRestSpace(CHeaderReader& reader) {
    uint32_t count = 0;
    // The count is unsigned, so only the size check applies, and a 32-bit count times 21 cannot
    // overflow.
    if (!reader.ReadU32(count) || uint64_t{count} * kMinFileRecord > reader.Remaining()) return false;
    std::vector<PackFileEntry> entries(count);
    for (PackFileEntry& entry : entries) {
        if (!reader.ReadName(entry.Name) || !reader.ReadU64(entry.Offset) || !reader.ReadU32(entry.Size) ||
            !reader.ReadU32(entry.Extra)) {
            return false;
        }
    }
    m_restSpace.LoadSorted(std::move(entries));
    return true;
}

void CPackUpdater::WriteRestSpace(CHeaderWriter& writer) const {
    // Uses the same field layout as a file record, so ReadRestSpace reads back what this writes.
    writer.WriteU32(static_cast<uint32_t>(m_restSpace.Count()));
    m_restSpace.ForEach([&](const PackFileEntry& entry) {
        writer.WriteName(entry.Name);
        writer.WriteU64(entry.Offset);
        writer.WriteU32(entry.Size);
        writer.WriteU32(entry.Extra);
    });
}

bool CPackUpdater::ReadGameHeader(CHeaderReader& reader, bool compareMagic, std::array<char, kHeaderBlockSize>& block) {
    // Resetting first means a failed read leaves an empty tree and rest space, never a mix with
    // the previous header.
    m_bLoaded = false;
    m_pGameRoot = std::make_unique<PackFolder>();
    m_restSpace.Clear();
    char magic[sizeof kMagic];
    if (!reader.ReadBytes(magic, sizeof magic)) return false;
    if (compareMagic && std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
    if (!reader.ReadU32(m_uGameStamp) || !reader.ReadU32(m_uGameFileCount) ||
        !reader.ReadBytes(block.data(), block.size())) {
        return false;
    }
    if (!ReadFolder(reader, *m_pGameRoot) || !ReadRestSpace(reader)) return false;
    // A header may end right after the rest space list; a field cut short is damage.
    m_uWastedBytes = 0;
    // When the trailing field is absent it stays 0. BuildGameHeader always writes it, so such a
    // header grows by four bytes when saved.
    if (!reader.AtEnd() && !reader.ReadU32(m_uWastedBytes)) return false;
    m_bLoaded = true;
    return true;
}

bool CPackUpdater::LoadGameHeader() {
    m_strFailure.clear();
    if (!m_headerFile.Open(m_strDataHeader, platform::CFile::Mode::Read)) {
        return FailOnFile(m_strDataHeader, m_headerFile.LastError());
    }
    CHeaderReader reader(m_headerFile);
    bool ok = ReadGameHeader(reader, true, m_headerBlock);
    m_headerFile.Close();
    // Fail returns false, so a damaged header both records its failure text and yields false.
    return ok || FailDamagedHeader(m_strDataHeader, "a game pack");
}

uint64_t CPackUpdater::LogicalEnd() const {
    uint64_t end = 0;
    // An empty tree with an empty rest space gives 0.
    ExtendToRegionsOf(*m_pGameRoot, end);
    m_restSpace.ForEach(
        [&end](const PackFileEntry& entry) { end = std::max(end, entry.Offset + RegionLength(entry)); });
    return end;
}

std::string CPackUpdater::BuildGameHeader(uint32_t stamp, uint32_t fileCount,
                                          const std::array<char, kHeaderBlockSize>& block) const {
    CHeaderWriter writer;
    // Fields are written in the order ReadGameHeader reads them: magic, stamp, count, block, tree,
    // rest space, wasted bytes.
    writer.WriteBytes(kMagic, sizeof kMagic);
    writer.WriteU32(stamp);
    writer.WriteU32(fileCount);
    writer.WriteBytes(block.data(), block.size());
    WriteFolder(writer, *m_pGameRoot);
    WriteRestSpace(writer);
    writer.WriteU32(m_uWastedBytes);
    return writer.Bytes();
}

bool CPackUpdater::WriteGameHeader(uint32_t stamp, uint32_t fileCount) {
    // A new file flushed and renamed over the old one: a crash or a full disk
    // leaves the previous header whole instead of a cut-off one.
    return platform::WriteFileAtomically(m_strDataHeader, BuildGameHeader(stamp, fileCount, m_headerBlock));
}

void CPackUpdater::RemovePath(std::string_view path) {
    PackFolder* folder = m_pGameRoot.get();
    size_t start = 0;
    // Splits at both separators. Each component before the last must name an existing folder,
    // otherwise nothing is removed. Example: "maps\town.bin" looks up folder "maps", then file
    // "town.bin".
    for (size_t separator; (separator = NextSeparator(path, start, true)) != std::string_view::npos;
         start = separator + 1) {
        folder = folder->FindFolder(path.substr(start, separator - start));
        if (!folder) return;
    }
    RemoveFile(*folder, path.substr(start));
}

void CPackUpdater::RemoveFile(PackFolder& folder, std::string_view name) {
    PackFileEntry taken;
    if (name.empty() || !folder.TakeFile(name, taken)) return;
    // A file of Size 0 owns a single byte; that byte is not worth a list entry.
    if (taken.Size != 0) m_restSpace.Append(std::move(taken));
    // Only reached when a file was actually taken, so removing a missing or repeated name leaves
    // the count unchanged.
    --m_uGameFileCount;
}

const PackFileEntry* CPackUpdater::FindPath(std::string_view path) const {
    const PackFolder* folder = m_pGameRoot.get();
    size_t start = 0;
    for (size_t separator; (separator = NextSeparator(path, start, true)) != std::string_view::npos;
         start = separator + 1) {
        folder = folder->FindFolder(path.substr(start, separator - start));
        if (!folder) return nullptr;
    }
    std::string_view name = path.substr(start);
    // A path that is empty or ends in a separator names no file.
    return name.empty() ? nullptr : folder->FindFile(name);
}

void CPackUpdater::InsertPath(std::string_view path, PackFileEntry entry) {
    PackFolder* folder = m_pGameRoot.get();
    size_t start = 0;
    // Splits at backslashes only, so "a/b\c" makes folder "a/b" holding file "c". RemovePath and
    // FindPath would instead look for folder "a", then "b". Missing folders are appended along the
    // way.
    for (size_t separator; (separator = NextSeparator(path, start, false)) != std::string_view::npos;
         start = separator + 1) {
        std::string_view name = path.substr(start, separator - start);
        PackFolder* next = folder->FindFolder(name);
        folder = next ? next : &folder->AppendFolder(std::string(name));
    }
    folder->AppendFile(std::move(entry));
}
