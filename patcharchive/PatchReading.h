#pragma once
// Reads a patch archive completely as the extraction would, writing no file:
// every entry is judged by the extraction's rules, every byte is inflated and
// every CRC-32 checked. The publishers' host check proves a patch with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class IPatchEntrySink {
public:
    virtual ~IPatchEntrySink() = default;
    // A file entry begins; `relative` is where the extraction would write it,
    // below the game folder ('\' between components).
    virtual void BeginFile(const std::string& relative, uint64_t size) = 0;
    virtual void Consume(const char* bytes, size_t count) = 0;
};

// An empty text when every entry was read completely, else why not, worded as
// the extraction words it.
std::string ReadPatchArchive(std::string_view archivePath, IPatchEntrySink& sink);
