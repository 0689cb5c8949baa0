#pragma once
// Files and folders as the launcher sees them: paths use '\' (or '/') inside the
// program and every component is matched against the disk without regard to the
// case of A-Z, the way the game's own platform does.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Windows file attribute bits that have a meaning here.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeDirectory = 0x10;

// Turns a program path into the path to hand to the OS: separators become '/',
// each existing component takes the spelling found on disk, new ones keep theirs.
std::string ToNativePath(std::string_view path);

bool PathExists(std::string_view path);
bool FolderExists(std::string_view path);
bool RegularFileExists(std::string_view path);
std::optional<uint64_t> FileSize(std::string_view path);
bool RemoveFile(std::string_view path);
// Creates a folder of the OS and every missing parent with the given mode (before
// the creation mask); 0, or the errno of the step that failed.
int MakeFolders(std::string_view nativePath, unsigned mode = 0777);

// Read-only maps to the write permission bits; the other bits are ignored.
bool SetFileAttributes(std::string_view path, uint32_t attributes);
// Last access becomes now, last write the given time.
bool SetFileWriteTime(std::string_view path, std::time_t lastWrite);

// Flushes a folder's entries (after a rename or a new file in it).
bool SyncFolder(std::string_view folder);
// Replaces a file by a fully written, flushed copy; a crash leaves old or new.
// The copy is the file's name with this suffix, one fixed name, so that a copy
// a crash left behind is simply overwritten next time.
constexpr std::string_view kAtomicWriteCopySuffix = ".partial";
bool WriteFileAtomically(std::string_view path, std::string_view content);
// Removes such a file, and the copy an interrupted write may have left beside
// it; entries that are not there are not touched. False when one stays.
bool RemoveAtomicallyWrittenFile(std::string_view path);
std::optional<std::string> ReadWholeFile(std::string_view path, uint64_t limit = UINT64_MAX);

// `name` inside `folder` (a program path; an empty folder, or a name that is an
// absolute path of the OS, leaves the name alone).
std::string JoinPath(std::string_view folder, std::string_view name);
// An absolute path for a folder given relative to the current one.
std::string AbsoluteFolder(std::string_view folder);

std::string CurrentFolder();
std::string ExecutableFolder();
std::string ParentFolder(std::string_view nativePath);

}  // namespace platform
