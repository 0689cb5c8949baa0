#pragma once
// The file a download writes: created or truncated, binary, written front to
// back; or, for a download that resumes, opened after the bytes it keeps. Once
// the announced size is reserved, each read is stored straight into the file's
// pages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/MappedFileWriter.h"

class LocalFile {
public:
    // Closes a file that is still open first.
    bool Open(std::string_view name) { return m_file.Open(name); }
    // Keeps the file's first `kept` bytes and writes on after them; false when
    // the file is not there or holds fewer.
    bool Continue(std::string_view name, int64_t kept) { return m_file.Continue(name, static_cast<uint64_t>(kept)); }
    // The size the server announced; a file that cannot reserve it is still written.
    void ExpectSize(int64_t size) { m_file.ExpectSize(size > 0 ? static_cast<uint64_t>(size) : 0); }
    // True when every byte was stored.
    bool Write(const void* bytes, size_t count) { return m_file.Write(bytes, count); }
    // After a failed transfer the open file holds what arrived, nothing more.
    void Settle() { m_file.Settle(); }
    // Every byte written so far is on disk.
    bool Flush() { return m_file.Flush(); }
    void Close() { m_file.Close(); }
    bool IsOpen() const { return m_file.IsOpen(); }
    // Bytes from the file's start that were stored (the kept ones included).
    int64_t Written() const { return static_cast<int64_t>(m_file.Written()); }
    int LastError() const { return m_file.LastError(); }

private:
    platform::CMappedFileWriter m_file;
};
