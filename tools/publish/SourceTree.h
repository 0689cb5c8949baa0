#pragma once
// The files below a folder of a game build, as the publishers' tools take them:
// a symbolic link to a regular file inside the folder stands for that file;
// any other link, and anything that is neither file nor folder, is refused,
// since it would publish bytes from elsewhere or nothing at all.
#include <filesystem>
#include <string>
#include <vector>

struct SourceTreeFile {
    std::filesystem::path disk;      // to read it by
    std::filesystem::path relative;  // below the root
};

// In name order. False with `error` naming the first file refused; `notes` tells
// the links that were followed.
bool ListSourceTree(const std::string& root, std::vector<SourceTreeFile>& files, std::vector<std::string>& notes,
                    std::string& error);

// The name on disk (UTF-8) of a file that the game, whose code page is GBK, must
// be able to open; false with `error` naming it otherwise.
bool CheckGameFileName(const std::filesystem::path& relative, std::string& error);
