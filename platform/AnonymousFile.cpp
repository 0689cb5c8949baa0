#include "platform/AnonymousFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

CAnonymousFile::~CAnonymousFile() {
    if (m_nDescriptor >= 0) close(m_nDescriptor);
}

bool CAnonymousFile::Create(const char* label) {
    if (m_nDescriptor >= 0) close(m_nDescriptor);
    m_size = 0;
    m_nDescriptor = memfd_create(label, MFD_CLOEXEC);
    return m_nDescriptor >= 0;
}

bool CAnonymousFile::Write(const void* bytes, size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t written = write(m_nDescriptor, next, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        next += written;
        count -= static_cast<size_t>(written);
        m_size += static_cast<uint64_t>(written);
    }
    return true;
}

std::string CAnonymousFile::Path() const { return "/proc/self/fd/" + std::to_string(m_nDescriptor); }

}  // namespace platform
