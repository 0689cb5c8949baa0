// velmor-launcher's command line: --folder in both spellings, --help and
// --version before anything else, and every other argument a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/core/LauncherOptions.h"

namespace {

using EAction = SLauncherOptions::EAction;

struct SOptionsCase {
    std::vector<std::string> Args;
    EAction Action;
    const char* Folder;  // null: none
    const char* Error;   // a part of the message, for a usage error
};

// The cases show that: a later --folder wins; the word after --folder is its value even when it
// starts with '-'; --help, -h and --version win over an unknown option or a missing value next to
// them; an empty value after '=' is an error.
TEST(LauncherOptions, ParsesEachCase) {
    const std::vector<SOptionsCase> cases = {
        {{}, EAction::Run, nullptr, nullptr},
        {{"--folder", "/games/velmor"}, EAction::Run, "/games/velmor", nullptr},
        {{"--folder=games/velmor"}, EAction::Run, "games/velmor", nullptr},
        {{"--folder", "a", "--folder", "b"}, EAction::Run, "b", nullptr},
        {{"--folder", "-odd"}, EAction::Run, "-odd", nullptr},
        {{"--help"}, EAction::Help, nullptr, nullptr},
        {{"-h"}, EAction::Help, nullptr, nullptr},
        {{"--bogus", "--help"}, EAction::Help, nullptr, nullptr},
        {{"--version", "--folder"}, EAction::Version, nullptr, nullptr},
        {{"--folder"}, EAction::UsageError, nullptr, "--folder needs a value"},
        {{"--folder="}, EAction::UsageError, nullptr, "--folder needs a value"},
        {{"--folders", "x"}, EAction::UsageError, nullptr, "unknown option '--folders'"},
        {{"-platform", "xcb"}, EAction::UsageError, nullptr, "unknown option '-platform'"},
        {{"/games/velmor"}, EAction::UsageError, nullptr, "unexpected argument '/games/velmor'"},
    };
    for (const SOptionsCase& c : cases) {
        std::string shown;
        // Each argument is bracketed, so empty arguments or arguments with spaces stay visible in
        // failure messages.
        for (const std::string& arg : c.Args) shown += "[" + arg + "]";
        SLauncherOptions options = ParseLauncherOptions(c.Args);
        EXPECT_EQ(options.Action, c.Action) << shown;
        EXPECT_EQ(options.Folder.value_or("<none>"), c.Folder ? c.Folder : "<none>") << shown;
        // The error need only contain the expected fragment. A case without one requires an empty
        // message.
        if (c.Error)
            EXPECT_NE(options.Error.find(c.Error), std::string::npos) << shown << ": " << options.Error;
        else
            EXPECT_EQ(options.Error, "") << shown;
    }
}

}  // namespace
