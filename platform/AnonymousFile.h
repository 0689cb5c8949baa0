#pragma once
// A file that lives in memory only, with no name on disk, gone with the object:
// for bytes that are checked and thrown away. Code that reads files by path
// reaches it through Path() while it lives.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class CAnonymousFile {
public:
    CAnonymousFile() = default;
    ~CAnonymousFile();
    CAnonymousFile(const CAnonymousFile&) = delete;
    CAnonymousFile& operator=(const CAnonymousFile&) = delete;

    // `label` only names it for the system's listings.
    bool Create(const char* label);
    // Appends everything or returns false.
    bool Write(const void* bytes, size_t count);
    std::string Path() const;
    uint64_t Size() const { return m_size; }

private:
    int m_nDescriptor = -1;
    uint64_t m_size = 0;
};

}  // namespace platform
