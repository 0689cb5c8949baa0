#pragma once
// "1 file", "3 files": a count with its noun, for the tools' reports.
#include <cstddef>
#include <string>

inline std::string Counted(size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}
