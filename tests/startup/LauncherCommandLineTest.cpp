// velmor-launcher --help and --version answer without a display, a game folder or
// a window, and a wrong argument is refused with the usage before anything starts.
#include <gtest/gtest.h>

#include <string>

#include "launcher/core/LauncherOptions.h"
#include "tests/support/TempFolder.h"

namespace {

std::string Launcher() { return testsupport::BuildFolder() + "/launcher/velmor-launcher"; }

// The launcher as a script would run it: no display, no Qt platform, in a folder
// without a game.
testsupport::CommandResult RunLauncher(const std::string& args, const std::string& stream = "2>&1") {
    testsupport::CTempFolder nowhere;
    return testsupport::RunCommand("cd " + nowhere.Path() +
                                   " && { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Launcher() + " " +
                                   args + " " + stream + "; }");
}

TEST(LauncherCommandLine, HelpAndVersionPrintAndExitZero) {
    if (!testsupport::Exists(Launcher())) GTEST_SKIP() << "built without the window";
    for (const char* help : {"--help", "-h", "--folder /nowhere --help"}) {
        testsupport::CommandResult result = RunLauncher(help, "2>/dev/null");
        EXPECT_EQ(result.status, 0) << help;
        EXPECT_EQ(result.output, LauncherHelp()) << help;
    }
    testsupport::CommandResult version = RunLauncher("--version", "2>/dev/null");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, LauncherVersion() + "\n");
    EXPECT_EQ(version.output.rfind("velmor-launcher ", 0), 0u) << version.output;
}

TEST(LauncherCommandLine, AWrongArgumentIsAUsageError) {
    if (!testsupport::Exists(Launcher())) GTEST_SKIP() << "built without the window";
    // Standard error alone: nothing goes to standard output.
    testsupport::CommandResult result = RunLauncher("--bogus", "2>&1 >/dev/null");
    EXPECT_EQ(result.status, kLauncherUsageExit);
    EXPECT_EQ(result.output,
              std::string("velmor-launcher: unknown option '--bogus'\nusage: ") + LauncherUsage() + "\n");
}

}  // namespace
