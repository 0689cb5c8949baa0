/*
 * Finds the game folder by trying the sources in a fixed order and turning each answer into an
 * absolute path. It also keeps the last successful folder in a one-line file under the config
 * home. The file is written with a trailing line break and read back by stripping exactly one, so
 * writer and reader must keep that format in step.
 */
#include "launcher/core/GameFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"

namespace {

constexpr const char* kRememberedFile = "velmor/game-folder";

// `folder` as an absolute path without "." or ".." steps or a trailing '/'.
std::string Absolute(const std::string& folder, const std::string& base) {
    std::filesystem::path path(folder);
    if (path.is_relative()) path = std::filesystem::path(base) / path;
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string RememberedFile(const std::string& configHome) { return configHome + "/" + kRememberedFile; }

}  // namespace

bool HoldsLauncherConfig(const std::string& folder) {
    return !folder.empty() && platform::RegularFileExists(folder + "/updater.uif");
}

bool IsGameFolder(const std::string& folder) {
    return HoldsLauncherConfig(folder) && platform::RegularFileExists(folder + "/Version.ini");
}

std::optional<std::string> FindGameFolder(const SGameFolderSources& sources) {
    // Returned without any check of what the folder holds.
    if (sources.Option) return Absolute(*sources.Option, sources.CurrentFolder);
    for (const std::string& folder : {sources.CurrentFolder, sources.LauncherFolder}) {
        if (HoldsLauncherConfig(folder)) return Absolute(folder, sources.CurrentFolder);
    }
    std::optional<std::string> remembered = RememberedGameFolder(sources.ConfigHome);
    // The remembered path is returned as read; only its leading '/' was checked, and it is not
    // normalised.
    if (remembered && HoldsLauncherConfig(*remembered)) return remembered;
    if (!sources.Choose) return std::nullopt;
    std::optional<std::string> chosen = sources.Choose();
    if (!chosen || chosen->empty()) return std::nullopt;
    std::string folder = Absolute(*chosen, sources.CurrentFolder);
    // The chooser's answer must also hold Version.ini, a stricter test than the other sources
    // face.
    if (!IsGameFolder(folder)) return std::nullopt;
    return folder;
}

std::string ConfigHomeFromEnvironment() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    // A relative value is invalid and ignored, as the base directory rules say.
    if (configured && configured[0] == '/') return configured;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

std::optional<std::string> RememberedGameFolder(const std::string& configHome) {
    std::optional<std::string> content = platform::ReadWholeFile(RememberedFile(configHome), 1 << 16);
    if (!content) return std::nullopt;
    if (!content->empty() && content->back() == '\n') content->pop_back();
    // Exactly one trailing line break is dropped, so "/a\n\n" still holds a break and is refused.
    if (content->empty() || content->front() != '/' || content->find('\n') != std::string::npos) return std::nullopt;
    return content;
}

bool RememberGameFolder(const std::string& configHome, const std::string& folder) {
    // A folder whose name holds a line break cannot be kept in a one-line file.
    if (folder.empty() || folder.front() != '/' || folder.find('\n') != std::string::npos) return false;
    std::error_code error;
    // Creates ConfigHome/velmor, with any missing parents, before the file is written into it.
    std::filesystem::create_directories(std::filesystem::path(RememberedFile(configHome)).parent_path(), error);
    if (error) return false;
    return platform::WriteFileAtomically(RememberedFile(configHome), folder + "\n");
}
