/*
 * Decides whether the filesystem holding a path lies on a removable disk by reading the sysfs
 * "removable" flag of its block device.
 */
#include "platform/RemovableDrive.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileSystem.h"

namespace platform {

bool IsRemovableBlockDevice(unsigned major, unsigned minor, std::string_view sysRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The MAJOR:MINOR entry is resolved to the device's own folder; if it cannot be resolved, the
    // answer is false.
    fs::path device = fs::canonical(
        fs::path(std::string(sysRoot)) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)),
        error);
    if (error) return false;
    // A partition carries a "partition" file; its disk is the folder above it.
    if (fs::exists(device / "partition", error)) device = device.parent_path();
    // A missing or unreadable flag, or any value other than '1', counts as not removable.
    std::ifstream flag(device / "removable");
    char value = '0';
    return flag >> value && value == '1';
}

bool IsOnRemovableDrive(std::string_view path) {
    struct stat info {};
    if (stat(ToNativePath(path).c_str(), &info) != 0) return false;
    return IsRemovableBlockDevice(::major(info.st_dev), ::minor(info.st_dev));
}

}  // namespace platform
