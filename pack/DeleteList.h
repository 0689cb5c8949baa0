#pragma once
// delete.lst judged before players get it. The deletion step reads it in text
// mode, cuts each line at its first tab, line feed or zero byte and reads lines
// longer than 2047 bytes in pieces, each a path of its own; a path that names
// nothing is skipped without a word. So a line that does not mean one pack path
// fails silently on every player's machine.
#include <string>
#include <string_view>
#include <vector>

struct DeleteListFinding {
    bool serious;      // the line would not remove what it names
    std::string text;  // "line 3: ...", paths shown in UTF-8
};

std::vector<DeleteListFinding> FindDeleteListProblems(std::string_view raw);
