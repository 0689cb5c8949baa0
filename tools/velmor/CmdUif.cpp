// `velmor uif`: updater.uif as an editable text, and back.
#include <cstdio>

#include "launcher/core/UifText.h"
#include "platform/FileSystem.h"
#include "tools/publish/Counted.h"
#include "tools/publish/ServerListHosts.h"
#include "tools/velmor/Command.h"

namespace {

// Shares the value 2 with the usage-error status, as the help text documents for dump.
constexpr int kExitTruncated = 2;

// Converts updater.uif to text on standard output. A missing file and an unreadable file are
// reported separately.
int Dump(const std::string& path) {
    if (!platform::RegularFileExists(path)) {
        std::fprintf(stderr, "velmor uif: %s: no such file\n", path.c_str());
        return kExitFailed;
    }
    std::optional<std::string> bytes = platform::ReadWholeFile(path);
    if (!bytes) {
        std::fprintf(stderr, "velmor uif: %s: cannot be read\n", path.c_str());
        return kExitFailed;
    }
    UifContent content = ReadUifFile(*bytes, UifCounts::Checked);
    std::string text = FormatUifText(content);
    // The text is written before any warning, so whatever was parsed reaches standard output even
    // when the file is truncated.
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Trailing bytes only produce a warning; the exit status stays kExitDone unless the file is
    // also truncated.
    if (content.TrailingBytes) {
        std::fprintf(stderr, "velmor uif: %s: %zu bytes after the last link are not read\n", path.c_str(),
                     content.TrailingBytes);
    }
    // Truncation still prints the earlier part but gives exit 2, so scripts can tell a partial
    // dump from a full one.
    if (!content.Truncation.empty()) {
        std::fprintf(stderr, "velmor uif: %s: warning: %s; only what comes before is shown\n", path.c_str(),
                     content.Truncation.c_str());
        return kExitTruncated;
    }
    return kExitDone;
}

// Parses the text into UifContent and encodes it to bytes in memory. It warns about bad patch
// hosts, writes FILE atomically and prints a summary of the content.
int Build(const std::string& textPath, const std::string& path) {
    std::optional<std::string> text =
        platform::RegularFileExists(textPath) ? platform::ReadWholeFile(textPath) : std::nullopt;
    if (!text) {
        std::fprintf(stderr, "velmor uif: %s: cannot be read\n", textPath.c_str());
        return kExitFailed;
    }
    UifContent content;
    std::string error;
    std::string bytes;
    // Both parse and encode happen before anything touches FILE, so an error in either leaves FILE
    // as it was.
    if (!ParseUifText(*text, content, error) || !WriteUifFile(content, bytes, error)) {
        std::fprintf(stderr, "velmor uif: %s: %s\n", textPath.c_str(), error.c_str());
        return kExitFailed;
    }
    // Written all the same: the operator may mean to correct it later.
    for (const std::string& problem : BadPatchHosts(content))
        std::fprintf(stderr, "velmor uif: %s: warning: %s\n", textPath.c_str(), problem.c_str());
    // An atomic write means a failed write does not leave a half-written FILE.
    if (!platform::WriteFileAtomically(path, bytes)) {
        std::fprintf(stderr, "velmor uif: %s: cannot be written\n", path.c_str());
        return kExitFailed;
    }
    // Servers are counted across all groups; two groups with 3 and 2 servers give "5 servers" in
    // the summary.
    size_t servers = 0;
    for (const ServerGroup& group : content.Groups) servers += group.Servers.size();
    std::printf("%s: %s, %s, %s, %s the magic\n", path.c_str(), Counted(content.Groups.size(), "group").c_str(),
                Counted(servers, "server").c_str(), Counted(content.Links.size(), "link").c_str(),
                content.HasMagic ? "with" : "without");
    return kExitDone;
}

// Dispatches on the verb. dump takes one operand and build takes two, and the operand count is
// checked for each before any file is touched.
int RunUif(const std::vector<std::string>& args) {
    CCommandLine line(args, {});
    const std::vector<std::string>& operands = line.Operands({"VERB", "[TEXT]", "[FILE]"});
    const std::string& verb = operands[0];
    if (verb == "dump") {
        // For dump, an extra operand is rejected before a missing one is reported.
        if (operands.size() > 2) throw UnexpectedArgument(operands[2]);
        if (operands.size() < 2) throw CUsageError("missing FILE");
        return Dump(operands[1]);
    }
    if (verb != "build") throw CUsageError("unknown verb '" + verb + "' (dump or build)");
    // One operand means only the verb was given, so TEXT is missing. Two operands mean FILE is
    // missing.
    if (operands.size() < 3) throw CUsageError(operands.size() == 1 ? "missing TEXT" : "missing FILE");
    return Build(operands[1], operands[2]);
}

// This registers uif and its help text under the command name.
CCommandRegistration registration({
    .name = "uif",
    .summary = "show or write the launcher's server list updater.uif",
    .usage = "velmor uif dump FILE | velmor uif build TEXT FILE",
    .help = "dump prints the server groups, servers and links of the launcher's updater.uif\n"
            "FILE as text; build writes FILE from such a text (atomically), so that the\n"
            "server list can be edited without a hex editor. dump of a built file gives the\n"
            "same text back.\n\n"
            "The text has one setting a line; indentation, blank lines and lines starting\n"
            "with '#' carry no meaning:\n\n"
            "  magic: yes                  yes: servers carry a game address, and the game\n"
            "                              is started with it; no: the older layout\n"
            "  header-value: 0             only with the magic; kept, not used\n"
            "  group: NAME                 a tab of the group strip\n"
            "    server: NAME              a row of the server list of that group\n"
            "      patch-host: HOST        where the server's patches are published:\n"
            "                              NAME[:PORT], or https://NAME[:PORT] over TLS\n"
            "      game-address: ADDRESS   only with the magic\n"
            "  link: URL                   in order: large news page, small news page,\n"
            "                              then the six link buttons\n\n"
            "The text is UTF-8; updater.uif holds its texts in GBK, the game's code page:\n"
            "build converts them and refuses a text that GBK cannot hold, dump converts\n"
            "back and writes a byte that is no GBK character as \\xHH, which build writes\n"
            "back as that byte. Names hold at most 255 bytes in GBK, hosts, addresses and\n"
            "links 1023. A value with blanks at either end, a leading '\"', control\n"
            "characters or such bytes is written in double quotes with the escapes\n"
            "\\\" \\\\ \\t \\n \\r \\xHH.\n\n"
            "Exit status: 0 done; 1 error; 2 a usage error, or (dump) the file ends early\n"
            "or holds a count of groups, servers or links that the rest of the file cannot\n"
            "hold: what comes before is printed, and a warning names the place and its\n"
            "offset; 130 stopped by Ctrl-C.\n",
    .run = &RunUif,
});

}  // namespace
