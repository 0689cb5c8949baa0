// The publishers' ZIP and pack writers, each checked by a reader nobody here
// wrote: Python's zipfile and Info-ZIP's unzip for archives, a reader of the
// published header format in Python for packs.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/Sha256.h"
#include "tests/support/TempFolder.h"
#include "tools/publish/PackWriter.h"
#include "tools/publish/ZipWriter.h"

namespace {

using testsupport::CTempFolder;

// The folder of the reader scripts, set by the build through the VELMOR_PUBLISH_TESTS definition.
const std::string kReaders = VELMOR_PUBLISH_TESTS;

// The hex-encoded SHA-256 of the bytes, in the form the reader scripts print.
std::string Hex(const std::string& bytes) { return platform::Sha256Hex(*platform::Sha256Of(bytes)); }

// Bytes that deflate well, and bytes that do not.
std::string Text(size_t size) {
    // Each repeat carries the text's length so far, and the result is cut to exactly size bytes.
    std::string text;
    while (text.size() < size) text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size());
    return text.substr(0, size);
}
std::string Noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    // Keeps the low byte of each draw; the fixed seed gives the same bytes on every run.
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// One case: files by name with their contents, plus folders that hold nothing and are added on
// their own.
struct STree {
    const char* label;
    std::map<std::string, std::string> files;  // '/'-separated names, UTF-8
    std::vector<std::string> folders;          // empty folders
};

// The last tree's file sizes sit at and around 65536 and 131072.
std::vector<STree> Trees() {
    return {
        {"nothing", {}, {}},
        {"an empty file", {{"empty.bin", ""}}, {}},
        {"an empty folder beside a file", {{"a/b.txt", "b"}}, {"docs/"}},
        {"text that deflates", {{"maps/town.txt", Text(200000)}}, {}},
        {"noise that is stored", {{"noise.bin", Noise(70000, 7)}}, {}},
        {"Chinese names", {{"数据/更新说明.txt", Text(3000)}, {"地图/某城.bin", Noise(5000, 3)}}, {}},
        {"many files across chunk edges",
         {{"x/65535.bin", Text(65535)}, {"x/65536.bin", Text(65536)}, {"x/131071.bin", Noise(131071, 9)}},
         {}},
    };
}

TEST(ZipWriter, EveryTreeReadsBackExactlyWithZipfileAndUnzip) {
    // A fixed modification time, the same for every entry.
    const std::time_t modified = 1700000000;
    for (const STree& tree : Trees()) {
        SCOPED_TRACE(tree.label);
        CTempFolder work;
        std::string archive = work / "patch.zip";
        CZipWriter writer;
        ASSERT_TRUE(writer.Create(archive));
        for (const std::string& folder : tree.folders) ASSERT_TRUE(writer.AddFolder(folder, modified));
        std::map<std::string, bool> streamed;
        for (const auto& [name, bytes] : tree.files) {
            // Every other file streams from disk, the other way of adding one.
            bool fromDisk = streamed.size() % 2 == 0;
            streamed[name] = fromDisk;
            if (fromDisk) {
                std::string source = work / "source.bin";
                testsupport::WriteFile(source, bytes);
                ASSERT_TRUE(writer.AddFileFromDisk(name, source, modified));
            } else {
                ASSERT_TRUE(writer.AddFile(name, bytes, modified));
            }
        }
        ASSERT_TRUE(writer.Finish());

        testsupport::CommandResult listing =
            testsupport::RunCommand("python3 " + kReaders + "/zip_listing.py " + archive);
        ASSERT_EQ(listing.status, 0) << listing.output;
        std::string expected;
        // Folders are listed first, in the order they were added, with method 0, size 0 and the
        // hash of no bytes.
        for (const std::string& folder : tree.folders) expected += folder + "\t0x0800\t0\t0\t" + Hex("") + "\n";
        for (const auto& [name, bytes] : tree.files) {
            // Streamed files are deflated; one in memory is stored when deflating would
            // not make it smaller (noise). Small files may go either way.
            std::string line = name + "\t0x0800\t";
            size_t at = listing.output.find(line);
            ASSERT_NE(at, std::string::npos) << name << "\n" << listing.output;
            std::string method = listing.output.substr(at + line.size(), 1);
            // The method of a file of 1000 bytes or less is not checked, but it is copied into the
            // expected line, so the comparison still covers that file's size and hash.
            if (bytes.size() > 1000) {
                // Expects deflate (8) if the file was streamed or its content is Text, and stored
                // (0) otherwise, as for Noise added from memory.
                EXPECT_EQ(method, streamed[name] || bytes == Text(bytes.size()) ? "8" : "0") << name;
            }
            expected += line + method + "\t" + std::to_string(bytes.size()) + "\t" + Hex(bytes) + "\n";
        }
        // Comparing the whole listing also checks the entry order and that nothing extra was
        // written.
        EXPECT_EQ(listing.output, expected);
        if (!expected.empty()) {
            // Runs only when the archive has entries; -tqq tests each entry quietly, and only the
            // exit status is checked.
            EXPECT_EQ(testsupport::RunShell("unzip -tqq " + archive + " >/dev/null"), 0);
        }
    }
}

TEST(PackWriter, EveryTreeReadsBackExactlyByTheHeaderFormat) {
    for (const STree& tree : Trees()) {
        SCOPED_TRACE(tree.label);
        CTempFolder work;
        std::string source = work / "build";
        std::string game = work / "game";
        // build is the folder being packed, and game is where WritePackFromFolder writes the pack.
        testsupport::RunShell("mkdir -p '" + source + "' '" + game + "'");
        for (const auto& [name, bytes] : tree.files) testsupport::WriteFile(source + "/" + name, bytes);
        for (const std::string& folder : tree.folders)
            testsupport::RunShell("mkdir -p '" + source + "/" + folder + "'");
        // 77 is the stamp, which the reader reports in its first line.
        PackWriteResult result = WritePackFromFolder(source, game, 77);
        ASSERT_TRUE(result.ok) << result.error;
        // Only files are counted; empty folders add nothing.
        EXPECT_EQ(result.files, tree.files.size());

        testsupport::CommandResult listing =
            testsupport::RunCommand("python3 " + kReaders + "/pack_listing.py " + game);
        ASSERT_EQ(listing.status, 0) << listing.output;
        // Path -> "size<TAB>SHA-256", as the reader shows each file.
        std::map<std::string, std::string> shown;
        std::string first = listing.output.substr(0, listing.output.find('\n'));
        // The header line gives the stamp, the file count and a rest count of 0.
        EXPECT_EQ(first, "stamp 77 files " + std::to_string(tree.files.size()) + " rest 0");
        size_t at = listing.output.find('\n');
        // Each pass takes the text from the newline at "at" up to the next newline, and the loop
        // stops at the end of the output or at a final newline.
        while (at != std::string::npos && at + 1 < listing.output.size()) {
            size_t end = listing.output.find('\n', at + 1);
            std::string line = listing.output.substr(at + 1, end - at - 1);
            // Splits at the first tab: the path is the key, and the size and hash are the value.
            shown[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
            at = end;
        }
        std::map<std::string, std::string> expected;
        for (const auto& [name, bytes] : tree.files) {
            std::string path = name;
            // The pack names files with backslashes, so the expected paths swap them in.
            for (char& c : path) c = c == '/' ? '\\' : c;
            expected[path] = std::to_string(bytes.size()) + "\t" + Hex(bytes);
        }
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
