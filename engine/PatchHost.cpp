/*
 * Parses a patch host text into an optional scheme and a NAME[:PORT] or [IPv6][:PORT] authority,
 * and builds URLs on it. The constructor keeps the raw text and runs Check. Check sets m_bTls and
 * m_authority as it goes, and returns an empty string for a host or else a reason. When there is a
 * reason, the constructor clears both fields and joins the quoted text, the reason and kHostForm
 * into m_problem. Url then puts the scheme before the authority and the path.
 */
#include "engine/PatchHost.h"

#include <cstdio>

#include "platform/AsciiCase.h"

namespace {

constexpr std::string_view kPlainScheme = "http://";
constexpr std::string_view kTlsScheme = "https://";
constexpr const char* kHostForm =
    "a patch host is written NAME or NAME:PORT (patch.example.com, 10.0.0.5:8080), either of them "
    "perhaps after http:// or https://";
// Upper bound for IsPort and for the port message.
constexpr uint32_t kHighestPort = 65535;

// Letters, digits, '-', '.', '_', and the bytes of international names.
bool IsNameByte(unsigned char c) {
    // Any byte from 0x80 up passes unchecked, so UTF-8 names are accepted without being decoded.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c >= 0x80;
}

// The '.' lets a dotted IPv4 tail through; the shape of the address itself is not checked.
bool IsIpv6Byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

bool IsPort(std::string_view text) {
    // Five digits at most keep value below 100000, so the uint32_t cannot overflow; "0" and
    // "65536" fail the range test, and "08080" passes as 8080.
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value >= 1 && value <= kHighestPort;
}

// A text as a message quotes it: control bytes as \xHH, so that no host text
// can end a line or a header in what is shown.
std::string Quoted(std::string_view text) {
    std::string shown = "'";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // For example '\n' is shown as \x0A; bytes from 0x80 up are copied unchanged.
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown + "'";
}

std::string DescribeByte(char c) {
    // A lone blank in quotes would be hard to see in a message.
    if (c == ' ') return "a blank";
    return Quoted(std::string_view(&c, 1));
}

}  // namespace

CPatchHost::CPatchHost(std::string_view text) : m_text(text) {
    std::string why = Check(text);
    if (why.empty()) return;
    m_authority.clear();
    m_bTls = false;
    m_problem = "the patch host " + Quoted(text) + " " + why + ": " + kHostForm;
}

std::string CPatchHost::Check(std::string_view text) {
    std::string_view rest = text;
    std::string_view scheme;
    if (platform::StartsWithIgnoringAsciiCase(rest, kTlsScheme)) {
        scheme = kTlsScheme;
        m_bTls = true;
    } else if (platform::StartsWithIgnoringAsciiCase(rest, kPlainScheme)) {
        scheme = kPlainScheme;
    } else if (rest.find("://") != std::string_view::npos) {
        return "names a scheme other than http:// and https://";
    }
    rest.remove_prefix(scheme.size());
    // "http://NAME/" is NAME as a browser's address bar gives it.
    if (!scheme.empty() && !rest.empty() && rest.back() == '/' && rest.find_first_of("/?#") == rest.size() - 1)
        rest.remove_suffix(1);
    if (rest.empty()) return "names no host";
    if (size_t path = rest.find_first_of("/?#"); path != std::string_view::npos) {
        std::string why = "is a URL with a path (the launcher adds /velmor/... itself)";
        std::string_view named = rest.substr(0, path);
        if (!named.empty() && CPatchHost(named).IsValid())
            why += "; write " + Quoted(std::string(scheme == kTlsScheme ? kTlsScheme : "") + std::string(named));
        return why;
    }
    if (rest.find('@') != std::string_view::npos) return "holds a user name ('@')";
    std::string_view port;
    bool hasPort = false;
    if (rest.front() == '[') {
        size_t close = rest.find(']');
        if (close == std::string_view::npos) return "opens an IPv6 address with '[' and never closes it";
        for (char c : rest.substr(1, close - 1)) {
            if (!IsIpv6Byte(static_cast<unsigned char>(c))) return "holds " + DescribeByte(c) + " in its IPv6 address";
        }
        std::string_view after = rest.substr(close + 1);
        // Only nothing or ":PORT" may follow ']'. "[::1]x" is refused, and "[::1]:" leaves an
        // empty port for IsPort to refuse.
        if (!after.empty() && after.front() != ':') return "holds " + Quoted(after) + " after its IPv6 address";
        hasPort = !after.empty();
        if (hasPort) port = after.substr(1);
    } else {
        size_t colon = rest.find(':');
        std::string_view name = rest.substr(0, colon);
        if (colon != std::string_view::npos) {
            // An unbracketed IPv6 address such as "::1" ends here.
            if (rest.find(':', colon + 1) != std::string_view::npos)
                return "holds more than one ':' (an IPv6 address is written in brackets: [::1]:8080)";
            hasPort = true;
            port = rest.substr(colon + 1);
        }
        // For example ":8080".
        if (name.empty()) return "names no host before its port";
        for (char c : name) {
            if (!IsNameByte(static_cast<unsigned char>(c))) return "holds " + DescribeByte(c);
        }
    }
    // "h:" reaches this point with hasPort set and an empty port, which IsPort refuses.
    if (hasPort && !IsPort(port))
        return "has the port " + Quoted(port) + ", not a number from 1 to " + std::to_string(kHighestPort);
    // Keeps brackets and port as written, without the scheme or a stripped trailing '/'.
    m_authority = std::string(rest);
    return {};
}

std::string CPatchHost::Url(std::string_view path) const {
    if (!IsValid()) return {};
    return std::string(m_bTls ? kTlsScheme : kPlainScheme) + m_authority + std::string(path);
}
