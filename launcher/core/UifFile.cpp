/*
 * Reads and writes the byte layout of the updater file. ReadUifFile moves one CUifReader through
 * the optional magic and header value, the group count, each group through ReadGroup, and then the
 * links through ReadLinks. At the first place where the bytes run out it writes a message to
 * Truncation and keeps every record it read completely. In Checked mode, CountFits also stops at
 * any count whose records cannot fit in the remaining bytes. WriteUifFile builds the same layout
 * with PutInt, PutText and PutCount, and stops at the first text that does not fit its field.
 */
#include "launcher/core/UifFile.h"

#include <cstring>

namespace {

constexpr char kMagic[] = {'U', 'I', 'F'};

// Reads the fields of the file in order; a read past the end fails and moves nothing.
class CUifReader {
public:
    explicit CUifReader(std::string_view bytes) : m_bytes(bytes) {}

    bool ReadInt(int32_t& value) {
        if (Left() < 4) return false;
        uint32_t raw = 0;
        // Builds the value little-endian: the byte at offset 3 is shifted in first and ends up
        // highest. For example, bytes 01 00 00 00 give 1, and FF FF FF FF give -1 after the cast.
        for (int i = 3; i >= 0; --i) raw = (raw << 8) | static_cast<unsigned char>(m_bytes[m_position + i]);
        value = static_cast<int32_t>(raw);
        m_position += 4;
        return true;
    }

    bool ReadText(size_t width, std::string& text) {
        if (Left() < width) return false;
        std::string_view field = m_bytes.substr(m_position, width);
        m_position += width;
        size_t end = field.find('\0');
        // The position has already moved past the whole field. Without a zero inside it, the text
        // keeps width - 1 bytes, for example 255 of a 256-byte name.
        text = field.substr(0, end == std::string_view::npos ? width - 1 : end);
        return true;
    }

    bool SkipMagic() {
        // Compares at the very start of the bytes rather than at m_position, so it only makes
        // sense as the first read.
        if (Left() < sizeof kMagic || std::memcmp(m_bytes.data(), kMagic, sizeof kMagic) != 0) return false;
        m_position += sizeof kMagic;
        return true;
    }

    // Every read checks Left before it advances, so m_position never passes the size and this
    // subtraction cannot wrap.
    size_t Left() const { return m_bytes.size() - m_position; }
    size_t Position() const { return m_position; }

private:
    std::string_view m_bytes;
    size_t m_position = 0;
};

// Places are named by index from 0, as the stored choice counts them.
std::string GroupPlace(size_t group) { return "group " + std::to_string(group); }

// For example, group 0 and server 2 give "server 2 of group 0".
std::string ServerPlace(size_t group, size_t server) {
    return "server " + std::to_string(server) + " of " + GroupPlace(group);
}

// CutInHeader means the group's name or count was incomplete, and the caller drops the group.
// CutInServers keeps the group with the servers it read in full.
enum class GroupRead { Complete, CutInHeader, CutInServers };

// Smallest records a count can announce: a group's name and server count, a server
// of either layout, a link.
constexpr size_t kMinGroupRecord = kUifNameWidth + 4;
constexpr size_t kLinkRecord = kUifLinkWidth;
// 256 + 1024 + 1024 = 2304 bytes with the magic, and 256 + 1024 = 1280 without it.
size_t ServerRecord(bool hasMagic) { return kUifNameWidth + kUifHostWidth + (hasMagic ? kUifHostWidth : 0); }

// With checked counts, a count just read whose records cannot fit into the rest of
// the file ends the reading there; `truncation` then says where.
bool CountFits(const CUifReader& reader, UifCounts counts, int32_t count, size_t recordSize, const std::string& what,
               std::string& truncation) {
    // The product is taken in 64 bits, so even INT32_MAX times 2304 cannot overflow. Counts of
    // zero or less pass, and the loops then read nothing. Example: 10 groups need at least 10 *
    // 260 = 2600 bytes, so with 1000 bytes left a Checked read stops here.
    if (counts == UifCounts::Trusted || count <= 0 || uint64_t(count) * recordSize <= reader.Left()) return true;
    // Position() - 4 is the offset of the count itself, because every caller reads the count just
    // before this call.
    truncation = what + " " + std::to_string(count) + " at offset " + std::to_string(reader.Position() - 4) +
                 " needs at least " + std::to_string(uint64_t(count) * recordSize) + " bytes, but only " +
                 std::to_string(reader.Left()) + " follow";
    return false;
}

// Reads one group; when the file ends inside it, `truncation` says where, and the
// servers read completely before that point stay in `group`.
GroupRead ReadGroup(CUifReader& reader, bool hasMagic, UifCounts counts, size_t index, ServerGroup& group,
                    std::string& truncation) {
    int32_t serverCount = 0;
    if (!reader.ReadText(kUifNameWidth, group.Name)) {
        truncation = "the file ends inside the name of " + GroupPlace(index);
        return GroupRead::CutInHeader;
    }
    if (!reader.ReadInt(serverCount)) {
        truncation = "the file ends inside the server count of " + GroupPlace(index);
        return GroupRead::CutInHeader;
    }
    // In Trusted mode a huge count is not checked here. The loop below still ends where the bytes
    // end, and it appends one server at a time, so nothing is allocated by the count.
    if (!CountFits(reader, counts, serverCount, ServerRecord(hasMagic), "the server count of " + GroupPlace(index),
                   truncation)) {
        return GroupRead::CutInServers;
    }
    for (int32_t i = 0; i < serverCount; ++i) {
        ServerEntry server;
        // The && chain stops at the first field that runs out. GameAddress is only read when the
        // file has the magic.
        bool complete = reader.ReadText(kUifNameWidth, server.Name) &&
                        reader.ReadText(kUifHostWidth, server.PatchHost) &&
                        (!hasMagic || reader.ReadText(kUifHostWidth, server.GameAddress));
        if (!complete) {
            truncation = "the file ends inside " + ServerPlace(index, static_cast<size_t>(i)) + " (" +
                         std::to_string(serverCount) + " servers announced)";
            return GroupRead::CutInServers;
        }
        // Only a server whose fields were all read is appended.
        group.Servers.push_back(server);
    }
    return GroupRead::Complete;
}

void ReadLinks(CUifReader& reader, UifCounts counts, UifContent& content) {
    int32_t linkCount = 0;
    if (!reader.ReadInt(linkCount)) {
        content.Truncation = "the file ends before the link count";
        return;
    }
    // On failure, CountFits has already written the message into content.Truncation.
    if (!CountFits(reader, counts, linkCount, kLinkRecord, "the link count", content.Truncation)) return;
    for (int32_t i = 0; i < linkCount; ++i) {
        std::string link;
        if (!reader.ReadText(kUifLinkWidth, link)) {
            content.Truncation = "the file ends inside link " + std::to_string(i) + " (" + std::to_string(linkCount) +
                                 " links announced)";
            return;
        }
        content.Links.push_back(std::move(link));
    }
}

void PutInt(std::string& bytes, int32_t value) {
    auto raw = static_cast<uint32_t>(value);
    // Lowest byte first, the mirror of ReadInt.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((raw >> (8 * i)) & 0xFF));
}

bool PutText(std::string& bytes, const std::string& text, size_t width, const std::string& what, std::string& error) {
    // The field also has to hold the terminating zero, so a 256-byte name takes at most 255 bytes
    // of text.
    if (text.size() >= width) {
        error =
            what + " is " + std::to_string(text.size()) + " bytes long; at most " + std::to_string(width - 1) + " fit";
        return false;
    }
    // A zero inside the text would cut it short when the file is read back.
    if (text.find('\0') != std::string::npos) {
        error = what + " holds a zero byte";
        return false;
    }
    bytes += text;
    // Pads with zeros to the full field width, so every record keeps its fixed size.
    bytes.append(width - text.size(), '\0');
    return true;
}

bool PutCount(std::string& bytes, size_t count, const std::string& what, std::string& error) {
    // Counts are stored as signed 32-bit values, so larger sizes are refused.
    if (count > INT32_MAX) {
        error = "too many " + what;
        return false;
    }
    PutInt(bytes, static_cast<int32_t>(count));
    return true;
}

}  // namespace

UifContent ReadUifFile(std::string_view bytes, UifCounts counts) {
    UifContent content;
    CUifReader reader(bytes);
    // Without the magic, reading starts again at offset 0 with the group count.
    if (reader.SkipMagic()) {
        content.HasMagic = true;
        if (!reader.ReadInt(content.HeaderValue)) {
            content.Truncation = "the file ends inside the header value";
            return content;
        }
    }
    int32_t groupCount = 0;
    if (!reader.ReadInt(groupCount)) {
        content.Truncation = "the file ends before the group count";
        return content;
    }
    if (!CountFits(reader, counts, groupCount, kMinGroupRecord, "the group count", content.Truncation)) return content;
    for (int32_t i = 0; i < groupCount; ++i) {
        ServerGroup group;
        // ReadGroup writes its message straight into content.Truncation, and the group-count note
        // is appended to it below.
        GroupRead read = ReadGroup(reader, content.HasMagic, counts, static_cast<size_t>(i), group, content.Truncation);
        // A group whose name and count were read is kept with its complete servers.
        if (read != GroupRead::CutInHeader) content.Groups.push_back(std::move(group));
        if (read != GroupRead::Complete) {
            content.Truncation += " (" + std::to_string(groupCount) + " groups announced)";
            return content;
        }
    }
    ReadLinks(reader, counts, content);
    // Trailing bytes are only counted after a read that reached the end of the links.
    if (content.Truncation.empty()) content.TrailingBytes = reader.Left();
    return content;
}

bool WriteUifFile(const UifContent& content, std::string& bytes, std::string& error) {
    // When this returns false, bytes holds everything written before the failing field.
    bytes.clear();
    if (content.HasMagic) {
        bytes.append(kMagic, sizeof kMagic);
        PutInt(bytes, content.HeaderValue);
    }
    if (!PutCount(bytes, content.Groups.size(), "groups", error)) return false;
    for (size_t g = 0; g < content.Groups.size(); ++g) {
        const ServerGroup& group = content.Groups[g];
        if (!PutText(bytes, group.Name, kUifNameWidth, "the name of " + GroupPlace(g), error)) return false;
        if (!PutCount(bytes, group.Servers.size(), "servers", error)) return false;
        for (size_t s = 0; s < group.Servers.size(); ++s) {
            const ServerEntry& server = group.Servers[s];
            std::string place = ServerPlace(g, s);
            if (!PutText(bytes, server.Name, kUifNameWidth, "the name of " + place, error) ||
                !PutText(bytes, server.PatchHost, kUifHostWidth, "the patch host of " + place, error)) {
                return false;
            }
            if (content.HasMagic) {
                if (!PutText(bytes, server.GameAddress, kUifHostWidth, "the game address of " + place, error)) {
                    return false;
                }
            } else if (!server.GameAddress.empty()) {
                error = "the game address of " + place + " needs the magic (a file without it has none)";
                return false;
            }
        }
    }
    if (!PutCount(bytes, content.Links.size(), "links", error)) return false;
    for (size_t i = 0; i < content.Links.size(); ++i) {
        if (!PutText(bytes, content.Links[i], kUifLinkWidth, "link " + std::to_string(i), error)) return false;
    }
    return true;
}
