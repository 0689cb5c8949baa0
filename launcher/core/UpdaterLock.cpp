/*
 * Returns false when the application-wide named mutex or the lock on gameFolder already exists
 * elsewhere; the folder is only tried after the mutex is taken.
 */
#include "launcher/core/UpdaterLock.h"

#include "engine/surface/StringTable.h"
#include "platform/NamedMutex.h"

bool TakeUpdaterLock(const std::string& gameFolder) {
    using platform::NamedMutexResult;
    if (platform::CreateNamedMutex(kApplicationName) == NamedMutexResult::AlreadyExists) return false;
    return platform::LockFolder(gameFolder) != NamedMutexResult::AlreadyExists;
}
