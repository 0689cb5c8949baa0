// The conventions every verb of velmor shares: usage errors, numbers, help, version.
#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

using testsupport::CTempFolder;

namespace {

// Holds the exit status and both streams of one run, kept apart so a test can check which stream
// got the text.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

Outcome Velmor(const CTempFolder& folder, const std::string& arguments) {
    Outcome run;
    // Output goes to files, not a pipe, so standard output and error stay separate. The folder is
    // the command's current folder, so relative arguments resolve inside it, and each run
    // overwrites out and err.
    run.status = testsupport::RunShell("cd " + folder.Path() + " && " + testsupport::BuildFolder() + "/tools/velmor " +
                                       arguments + " >out 2>err");
    run.out = testsupport::ReadFile(folder / "out");
    run.err = testsupport::ReadFile(folder / "err");
    return run;
}

// A usage error: exit 2, nothing on standard output, the bad argument named on
// standard error and then the verb's one-line usage, never the whole help.
TEST(CommandLine, UsageErrorsNameTheArgumentAndExitWithTwo) {
    CTempFolder folder;
    // Each case pairs an argument line with a fragment that must appear on standard error.
    // Arguments pass through the shell, so 'exa mple' arrives as one argument with a blank.
    struct Case {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"frob", "unknown command 'frob'"},
        {"update --from x", "unknown option '--from'"},
        {"update --folder", "--folder needs a value"},
        {"mkpack --from a --stamp abc", "--stamp: 'abc' is not a number from 0 to 4294967295"},
        {"mkpack --from a --stamp 99999999999", "--stamp: '99999999999' is not a number from 0 to 4294967295"},
        {"mkpack --from a --stamp=-1", "--stamp: '-1' is not a number from 0 to 4294967295"},
        {"ping --count x h", "--count: 'x' is not a number from 1 to 100"},
        {"ping --count=0 h", "--count: '0' is not a number from 1 to 100"},
        {"host-check --from x h", "--from: 'x' is not a number from 1 to 4294967295"},
        {"host-check http://h:8080/velmor/",
         "is a URL with a path (the launcher adds /velmor/... itself); write 'h:8080'"},
        {"host-check 'exa mple'", "the patch host 'exa mple' holds a blank: a patch host is written NAME or NAME:PORT"},
        {"update --host ftp://h", "--host: the patch host 'ftp://h' names a scheme other than http:// and https://"},
        {"fetch", "missing URL"},
        {"fetch a b c", "unexpected argument 'c'"},
        {"extract --old=x a b", "unknown option '--old'"},
        {"pack frob", "unknown verb 'frob'"},
        {"mkpatch --old=a", "--new DIR is required"},
        {"mkpatch --old a --new b --out c --number 2x", "--number: '2x' is not a number"},
        {"mkinstall --from a", "--out DIR is required"},
        {"uif", "missing VERB"},
        {"keygen", "--out NAME is required"},
        {"sign --key k.key", "--root ROOT is required"},
        {"sign --key k --root r --expires 2027-01-31", "--expires: '2027-01-31' is neither a UTC time"},
        {"sign --key k --root r --expires +0", "--expires +DAYS: '0' is not a number from 1 to 3650000"},
        {"sign --key k --root r --serial 0", "--serial: '0' is not a number from 1"},
        {"mkpatch --old a --new b --out c --number 2 --expires +1", "--expires needs --sign NAME.key"},
        {"host-check --serial 3 h", "--serial needs --key NAME.pub"},
        {"host-check --key nope.pub h", "--key nope.pub: cannot be read"},
    };
    for (const Case& c : cases) {
        // All cases share one test, so each failure is labelled with its argument line.
        SCOPED_TRACE(c.arguments);
        Outcome run = Velmor(folder, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // The usage must start after a newline, so it stands on its own line below the message.
        EXPECT_NE(run.err.find("\nusage: velmor "), std::string::npos) << run.err;
        // This phrase is expected only in the full help; its absence shows that just the one-line
        // usage was printed.
        EXPECT_EQ(run.err.find("Exit status"), std::string::npos) << run.err;
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithZero) {
    CTempFolder folder;
    // Global help and per-verb help are both a success, so nothing may reach standard error.
    for (const char* arguments : {"--help", "update --help", "mkinstall --help", "host-check --help"}) {
        SCOPED_TRACE(arguments);
        Outcome run = Velmor(folder, arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("usage: velmor"), std::string::npos) << run.out;
    }
    Outcome version = Velmor(folder, "--version");
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 is a prefix test: it returns 0 only when the output starts with
    // "velmor ".
    EXPECT_EQ(version.out.rfind("velmor ", 0), 0u) << version.out;
}

// --opt=value is --opt value.
TEST(CommandLine, AnOptionMayCarryItsValueAfterAnEqualsSign) {
    CTempFolder folder;
    testsupport::WriteFile(folder / "src/a.bin", "alpha");
    testsupport::WriteFile(folder / "game/Version.ini", "[Version]\n");
    // Every option here carries its value after '='; the later cat succeeding shows they were
    // parsed as if written with a blank.
    Outcome packed = Velmor(folder, "mkpack --from=src --folder=game --stamp=7");
    ASSERT_EQ(packed.status, 0) << packed.err;
    // Here --folder=game follows the operand, so an option after an operand must also be accepted.
    Outcome cat = Velmor(folder, "pack cat a.bin --folder=game");
    EXPECT_EQ(cat.status, 0) << cat.err;
    // cat prints the packed bytes unchanged, so the output is exactly the source file's content.
    EXPECT_EQ(cat.out, "alpha");
}

}  // namespace
