#pragma once
// The README's operator guides, run as written: its code blocks, with the
// placeholders a test replaces by its own hosts and folders.
#include <string>

namespace e2e {

// The first block of `language` ("sh", "nginx", "apache") after the README
// heading `heading` (a "## " line); empty when there is none.
std::string ReadmeBlock(const std::string& heading, const std::string& language);

// Replaces every `from` in `text`; false when there is none, so that a guide
// that no longer names the placeholder fails the test instead of skipping it.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to);

}  // namespace e2e
