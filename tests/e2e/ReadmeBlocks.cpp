/*
 * Reads fenced code blocks out of the README named by VELMOR_README and swaps their placeholders,
 * so tests can run the guides as written.
 */
#include "tests/e2e/ReadmeBlocks.h"

#include "tests/support/TempFolder.h"

namespace e2e {

std::string ReadmeBlock(const std::string& heading, const std::string& language) {
    std::string readme = testsupport::ReadFile(VELMOR_README);
    size_t section = readme.find("\n## " + heading + "\n");
    if (section == std::string::npos) return "";
    size_t start = readme.find("```" + language + "\n", section);
    size_t end = readme.find("\n```", start + 1);
    if (start == std::string::npos || end == std::string::npos) return "";
    // Skips the three backticks, the language and the newline; the length keeps the block's last
    // newline, so "```sh\necho\n```" yields "echo\n".
    start += language.size() + 4;
    return readme.substr(start, end - start + 1);
}

bool ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    bool found = false;
    // The search resumes past the inserted text, so a `to` that contains `from` is not replaced
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        found = true;
    }
    return found;
}

}  // namespace e2e
