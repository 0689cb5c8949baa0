// Which folder the launcher works on: the order of --folder, the current folder,
// the launcher's own folder, the remembered folder and the chooser, each case a
// tree of real folders; and the remembered folder's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/core/GameFolder.h"
#include "tests/launcher/TestRegistry.h"
#include "tests/support/TempFolder.h"

using testsupport::CScopedEnvironment;
using testsupport::CTempFolder;

namespace {

// Paths in a case are relative to the case's own tree; null means none.
struct SFolderCase {
    const char* Name;
    std::vector<const char*> Files;  // made empty; a name ending in '/' is a folder
    const char* Start;               // the current folder
    const char* Launcher;            // the launcher's own folder
    const char* Option;              // --folder, as typed in the current folder
    const char* Remembered;          // the remembered file's text ("~" stands for the tree)
    const char* Chosen;              // the chooser's answer; null: cancelled
    const char* Expected;            // the folder found; null: none
    bool ChooserAsked;
};

const SFolderCase kCases[] = {
    {"OptionWinsOverTheCurrentFolder",
     {"game/updater.uif", "game/Version.ini", "home/updater.uif"},
     "home",
     "bin",
     "../game/",
     nullptr,
     nullptr,
     "game",
     false},
    {"OptionIsTakenAsGivenEvenWithoutUpdaterUif",
     {"home/updater.uif"},
     "home",
     "bin",
     "../empty",
     nullptr,
     nullptr,
     "empty",
     false},
    {"AbsoluteOption", {"game/updater.uif"}, "home", "bin", "~/game", nullptr, nullptr, "game", false},
    {"CurrentFolderHoldingUpdaterUif",
     {"game/updater.uif", "bin/updater.uif"},
     "game",
     "bin",
     nullptr,
     "~/other",
     nullptr,
     "game",
     false},
    {"NameOfUpdaterUifInAnyCase", {"home/UpDater.UIF"}, "home", "bin", nullptr, nullptr, nullptr, "home", false},
    {"LaunchersOwnFolder",
     {"home/Version.ini", "bin/updater.uif", "other/updater.uif"},
     "home",
     "bin",
     nullptr,
     "~/other",
     nullptr,
     "bin",
     false},
    {"AFolderNamedUpdaterUifDoesNotCount",
     {"home/updater.uif/", "bin/updater.uif/", "game/updater.uif"},
     "home",
     "bin",
     nullptr,
     "~/game",
     nullptr,
     "game",
     false},
    {"RememberedFolder", {"game/updater.uif"}, "home", "bin", nullptr, "~/game\n", nullptr, "game", false},
    {"RememberedFolderThatHasGoneAsksTheChooser",
     {"game/updater.uif", "game/Version.ini"},
     "home",
     "bin",
     nullptr,
     "~/gone",
     "~/game",
     "game",
     true},
    {"RelativeRememberedTextIsIgnored",
     {"home/game/updater.uif", "chosen/updater.uif", "chosen/Version.ini"},
     "home",
     "bin",
     nullptr,
     "game",
     "~/chosen",
     "chosen",
     true},
    {"NothingAnywhereAndTheChooserCancelled", {}, "home", "bin", nullptr, nullptr, nullptr, nullptr, true},
    {"ChooserAnswerWithoutVersionIniIsRefused",
     {"half/updater.uif"},
     "home",
     "bin",
     nullptr,
     nullptr,
     "~/half",
     nullptr,
     true},
    {"ChooserAnswerWithoutUpdaterUifIsRefused",
     {"half/Version.ini"},
     "home",
     "bin",
     nullptr,
     nullptr,
     "~/half",
     nullptr,
     true},
};

// Named, not dumped as bytes, in the test's listing.
void PrintTo(const SFolderCase& c, std::ostream* out) { *out << c.Name; }

class GameFolderOrder : public ::testing::TestWithParam<SFolderCase> {
protected:
    // "~" at the start of a case's path is the tree.
    std::string InTree(const std::string& path) const {
        return path.starts_with("~") ? m_tree.Path() + path.substr(1) : path;
    }

    CTempFolder m_tree;
};

TEST_P(GameFolderOrder, FindsTheFolderOfTheCase) {
    const SFolderCase& c = GetParam();
    for (const char* file : c.Files) {
        std::string path = m_tree / file;
        if (path.back() == '/')
            std::filesystem::create_directories(path);
        else
            testsupport::WriteFile(path, "");
    }
    std::filesystem::create_directories(m_tree / c.Start);
    std::filesystem::create_directories(m_tree / c.Launcher);
    std::string config = m_tree / "config";
    if (c.Remembered) testsupport::WriteFile(config + "/velmor/game-folder", InTree(c.Remembered));

    SGameFolderSources sources;
    if (c.Option) sources.Option = InTree(c.Option);
    sources.CurrentFolder = m_tree / c.Start;
    sources.LauncherFolder = m_tree / c.Launcher;
    sources.ConfigHome = config;
    int asked = 0;
    sources.Choose = [&]() -> std::optional<std::string> {
        ++asked;
        if (!c.Chosen) return std::nullopt;
        return InTree(c.Chosen);
    };

    std::optional<std::string> found = FindGameFolder(sources);
    if (c.Expected) {
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, m_tree / c.Expected);
    } else {
        EXPECT_FALSE(found) << *found;
    }
    EXPECT_EQ(asked, c.ChooserAsked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GameFolderOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SFolderCase>& param) { return param.param.Name; });

TEST(GameFolder, RememberedFolderRoundTripsAndMakesItsFolders) {
    CTempFolder tree;
    std::string config = tree / "new/config";
    EXPECT_FALSE(RememberedGameFolder(config));
    ASSERT_TRUE(RememberGameFolder(config, "/srv/游戏/Velmor"));
    EXPECT_EQ(testsupport::ReadFile(config + "/velmor/game-folder"), "/srv/游戏/Velmor\n");
    EXPECT_EQ(RememberedGameFolder(config), "/srv/游戏/Velmor");
    ASSERT_TRUE(RememberGameFolder(config, "/games/second"));
    EXPECT_EQ(RememberedGameFolder(config), "/games/second") << "a later start replaces the earlier";

    EXPECT_FALSE(RememberGameFolder(config, "relative/folder"));
    EXPECT_FALSE(RememberGameFolder(config, "/two\nlines"));
    EXPECT_EQ(RememberedGameFolder(config), "/games/second") << "a refused folder leaves the kept one";

    // A config home that cannot be made (a file is in the way).
    testsupport::WriteFile(tree / "blocked", "");
    EXPECT_FALSE(RememberGameFolder(tree / "blocked/config", "/games/third"));
}

TEST(GameFolder, ConfigHomeFollowsTheBaseDirectoryRules) {
    CScopedEnvironment home("HOME", "/home/player");
    {
        CScopedEnvironment config("XDG_CONFIG_HOME", "/var/config");
        EXPECT_EQ(ConfigHomeFromEnvironment(), "/var/config");
    }
    {
        CScopedEnvironment config("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(ConfigHomeFromEnvironment(), "/home/player/.config");
    }
    {
        CScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(ConfigHomeFromEnvironment(), "/home/player/.config");
    }
}

}  // namespace
