// The Debian package as cpack builds it: its dependencies, stripped programs, the
// copyright, changelog, manual pages, desktop entry and icon, lintian without an
// error, and programs that run from the unpacked tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/support/TempFolder.h"

using testsupport::CTempFolder;

namespace {

// The package is built once for all the tests of this suite.
class PackageTest : public ::testing::Test {
protected:
    // Builds the package once with cpack into a scratch folder, then unpacks it with dpkg-deb -x
    // so tests can inspect files without installing. Failures are stored in s_error instead of
    // asserted, and SetUp fails each test on them.
    static void SetUpTestSuite() {
        s_scratch = std::make_unique<CTempFolder>();
        std::string build = testsupport::BuildFolder();
        const std::string log = *s_scratch / "cpack.log";
        // cpack runs in the build folder; its log is kept so a failed build reports the whole
        // output.
        if (testsupport::RunShell("cd " + build + " && cpack -G DEB -B " + *s_scratch / "out" + " >" + log + " 2>&1") !=
            0) {
            s_error = testsupport::ReadFile(log);
            return;
        }
        // ls expands the glob to the package path; the final newline of its output is dropped.
        s_deb = testsupport::RunCommand("ls " + *s_scratch / "out" + "/*.deb").output;
        if (!s_deb.empty()) s_deb.pop_back();
        // An empty listing or a failed unpack also sets s_error, so every test stops in SetUp.
        if (s_deb.empty() || testsupport::RunShell("dpkg-deb -x " + s_deb + " " + *s_scratch / "root") != 0)
            s_error = "no package was built";
    }
    // Resetting the pointer removes the scratch folder with the package and the unpacked tree.
    static void TearDownTestSuite() { s_scratch.reset(); }

    void SetUp() override { ASSERT_EQ(s_error, ""); }

    // Reads one control field with dpkg-deb -f and drops the trailing newline, so values compare
    // exactly.
    static std::string Field(const std::string& name) {
        std::string value = testsupport::RunCommand("dpkg-deb -f " + s_deb + " " + name).output;
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    // Maps a path inside the package to its place in the unpacked tree.
    static std::string Root(const std::string& path) { return *s_scratch / ("root/" + path); }

    // These members are shared by all tests of the suite; the folder is held by pointer so that it
    // exists only between SetUpTestSuite and TearDownTestSuite.
    static inline std::unique_ptr<CTempFolder> s_scratch;
    static inline std::string s_deb;
    static inline std::string s_error;
};

TEST_F(PackageTest, DependsOnWhatTheProgramsLoadAndStart) {
    // Names are matched as substrings, so version constraints or alternatives around them do not
    // matter.
    std::string depends = Field("Depends");
    for (const char* package :
         {"libcurl4", "zlib1g", "libqt6widgets6", "libqt6webenginecore6-bin", "fonts-arphic-uming"})
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
    std::string description = Field("Description");
    // More than five newlines means a long description follows the one-line synopsis.
    EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 5) << "a full description: " << description;
}

TEST_F(PackageTest, CarriesStrippedProgramsAndTheirDocuments) {
    for (const char* program : {"usr/bin/velmor", "usr/games/velmor-launcher"}) {
        ASSERT_TRUE(testsupport::Exists(Root(program))) << program;
        // Neither a symbol table nor debugging sections.
        std::string sections = testsupport::RunCommand("readelf -S --wide " + Root(program)).output;
        EXPECT_NE(sections.find(".text"), std::string::npos) << sections;
        EXPECT_EQ(sections.find(".symtab"), std::string::npos) << program;
        EXPECT_EQ(sections.find(".debug_"), std::string::npos) << program;
    }
    std::string copyright = testsupport::ReadFile(Root("usr/share/doc/velmor/copyright"));
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", 0), 0u);
    std::string changelog = testsupport::RunCommand("zcat " + Root("usr/share/doc/velmor/changelog.gz")).output;
    // The first changelog entry must carry the version from the control fields, so the two cannot
    // drift apart.
    EXPECT_EQ(changelog.rfind("velmor (" + Field("Version") + ")", 0), 0u) << changelog;

    // The manual pages say what the programs' help says.
    std::string launcherPage =
        testsupport::RunCommand("zcat " + Root("usr/share/man/man6/velmor-launcher.6.gz")).output;
    // The title line must name the program and section 6, the games section where the launcher is
    // installed.
    EXPECT_NE(launcherPage.find(".TH VELMOR-LAUNCHER \"6\""), std::string::npos) << launcherPage;
    EXPECT_NE(launcherPage.find("updater.uif"), std::string::npos);
    std::string velmorPage = testsupport::RunCommand("zcat " + Root("usr/share/man/man1/velmor.1.gz")).output;
    EXPECT_NE(velmorPage.find(".TH VELMOR \"1\""), std::string::npos) << velmorPage;
    for (const char* command : {".SS mkpatch", ".SS update", ".SS host-check"})
        EXPECT_NE(velmorPage.find(command), std::string::npos) << command;
    // man -l formats the compressed page directly, and a zero status shows that it renders.
    EXPECT_EQ(testsupport::RunShell("man -l " + Root("usr/share/man/man1/velmor.1.gz") + " >/dev/null 2>&1"), 0);

    // The menu's entry names the icon of the theme, a PNG.
    std::string entry = testsupport::ReadFile(Root("usr/share/applications/velmor-launcher.desktop"));
    // The newlines on both sides make this an exact line, not a prefix of a longer icon name.
    EXPECT_NE(entry.find("\nIcon=velmor-launcher\n"), std::string::npos) << entry;
    std::string icon = testsupport::ReadFile(Root("usr/share/icons/hicolor/48x48/apps/velmor-launcher.png"));
    // The first eight bytes must be the PNG file signature.
    EXPECT_EQ(icon.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(PackageTest, LintianFindsNoError) {
    // --fail-on error makes lintian exit nonzero on errors, and lines starting "E: " are checked
    // as well.
    testsupport::CommandResult lintian = testsupport::RunCommand("lintian --fail-on error " + s_deb);
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    EXPECT_EQ(lintian.output.find("E: velmor"), std::string::npos) << lintian.output;
}

TEST_F(PackageTest, UnpackedProgramsRun) {
    // The unpacked program runs from its tree, and its help must list these verbs.
    std::string help = testsupport::RunCommand(Root("usr/bin/velmor") + " --help").output;
    EXPECT_NE(help.find("mkpatch"), std::string::npos) << help;
    EXPECT_NE(help.find("extract"), std::string::npos) << help;
    testsupport::CommandResult version =
        testsupport::RunCommand("env -u DISPLAY " + Root("usr/games/velmor-launcher") + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("velmor-launcher ", 0), 0u) << version.output;
}

}  // namespace
