#pragma once
// A folder for the files a fuzz target writes on every run: memory-backed when
// possible (rewriting a file on disk each run is what would be measured
// otherwise), made once per process and removed when the process ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class CScratchFolder {
public:
    explicit CScratchFolder(const std::string& prefix) {
        std::error_code error;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~CScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
