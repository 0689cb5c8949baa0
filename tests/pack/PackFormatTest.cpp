// Reading and writing headers: round trip, sorted rest space, damaged headers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "pack/PackUpdater.h"
#include "tests/pack/PackFixture.h"
#include "tests/support/TempFolder.h"

using namespace packtest;
using testsupport::CTempFolder;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Rebuilds the header bytes from the stamp, file count and block that LoadGameHeader read, so a
// test can compare a save with what was on disk without writing data.vah.
std::string Saved(CPackUpdater& pack) {
    return pack.BuildGameHeader(pack.GameStamp(), pack.GameFileCount(), pack.HeaderBlock());
}

// Lays out one file record as the tests expect it: the Name() encoding, a 64-bit Offset, a 32-bit
// Size and a 32-bit trailing field that defaults to 0.
std::string FileRecord(const std::string& name, uint64_t offset, uint32_t size, uint32_t extra = 0) {
    return Name(name) + U64(offset) + U32(size) + U32(extra);
}

// Fixed header fields with the given root record and tail.
std::string HeaderWith(const std::string& rootAndRest) {
    // The two 32-bit fields and the 40-byte block are the same for every damaged case, so only the
    // bytes passed in differ between cases.
    return "VAH" + U32(9) + U32(1) + std::string(40, 'H') + rootAndRest;
}

}  // namespace

TEST(PackFormat, UnchangedHeaderRoundTripsByteForByte) {
    CTempFolder folder;
    CPackBuilder builder;
    // Two nested folders, a size-zero file two levels down and three gaps already in ascending
    // size cover most record kinds, while leaving the rest-space order unchanged by the sort.
    builder.File("a.bin", "alpha", 11).File("maps\\town.bin", "town").File("maps\\deep\\x", "").Gap(3).Gap(5).Gap(9);
    builder.Stamp(0xDEADBEEF).Wasted(1234).RootName("data");
    builder.Write(folder.Path());
    CRecordingHost host;
    CPackUpdater pack(host, folder.Path());
    // A byte-for-byte match means the reader keeps every field, including stamp, WastedBytes and
    // root name, and that saving changes no order.
    ASSERT_TRUE(pack.LoadGameHeader());
    EXPECT_EQ(Saved(pack), builder.Header());
}

TEST(PackFormat, RestSpaceIsSortedBySizeWithEqualSizesReversed) {
    CTempFolder folder;
    CPackBuilder builder;
    // Written as 5, 3, 5, so after the sort by size the two 5s must come back in reverse: three,
    // second5, first5.
    builder.Gap(5, "first5").Gap(3, "three").Gap(5, "second5").Write(folder.Path());
    CRecordingHost host;
    CPackUpdater pack(host, folder.Path());
    ASSERT_TRUE(pack.LoadGameHeader());
    std::vector<std::string> names;
    pack.RestSpace().ForEach([&](const PackFileEntry& entry) { names.push_back(entry.Name); });
    EXPECT_EQ(names, (std::vector<std::string>{"three", "second5", "first5"}));
    // Saved in that order; every other byte as before.
    std::string header = Saved(pack);
    // Where each name sits in the saved bytes shows the saved order; the equal total size shows no
    // entry was added or lost.
    size_t rest = header.find(Name("three"));
    ASSERT_NE(rest, std::string::npos);
    EXPECT_LT(rest, header.find(Name("second5")));
    EXPECT_LT(header.find(Name("second5")), header.find(Name("first5")));
    EXPECT_EQ(header.size(), builder.Header().size());
}

TEST(PackFormat, NameLengthIsRewrittenAsLengthPlusOneAndShortTailReadsAsNoWaste) {
    CTempFolder folder;
    // A NameLength of 8 for "ab" (zero padded), and no WastedBytes at the end.
    std::string padded = U32(8) + std::string("ab\0\0\0\0\0\0", 8);
    WriteFile(folder / "data.vah",
              HeaderWith(Name("r") + U32(1) + padded + U64(0) + U32(2) + U32(0) + U32(0) + U32(0)));
    // Three bytes: the two bytes of "ab" plus a trailing zero, matching a region of Size + 1 bytes
    // as the merge tests use.
    WriteFile(folder / "data.vaf", std::string("xy\0", 3));
    CRecordingHost host;
    CPackUpdater pack(host, folder.Path());
    ASSERT_TRUE(pack.LoadGameHeader());
    EXPECT_EQ(pack.WastedBytes(), 0u);
    // The padded NameLength of 8 is not kept: the saved record carries the name "ab" written the
    // normal way, and every other byte is unchanged.
    EXPECT_EQ(Saved(pack), HeaderWith(Name("r") + U32(1) + FileRecord("ab", 0, 2) + U32(0) + U32(0) + U32(0)));
}

// Each case gives the bytes that follow the fixed header fields; afterTree marks damage that sits
// past the folder tree.
struct DamagedCase {
    const char* what;
    std::string tree;  // root folder record onwards
    // An update header is read only up to the end of its tree.
    bool afterTree = false;
};

class DamagedHeader : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedHeader, IsRefusedByEveryReaderAndLeavesDataVahAlone) {
    const DamagedCase& damaged = GetParam();
    std::string header = HeaderWith(damaged.tree);
    CTempFolder folder;
    WriteFile(folder / "data.vah", header);
    // A data file is present so that each failure can come only from the header.
    WriteFile(folder / "data.vaf", std::string(64, '\0'));
    // A delete list naming a file, so the test can check that a refused header does not consume
    // the list.
    WriteFile(folder / "delete.lst", "a.bin\n");
    {
        CRecordingHost host;
        CPackUpdater pack(host, folder.Path());
        // All three calls go to the same object whose load failed, and each must still refuse on
        // its own.
        EXPECT_FALSE(pack.LoadGameHeader()) << damaged.what;
        EXPECT_FALSE(pack.ApplyDeleteList()) << damaged.what;
        EXPECT_FALSE(pack.SaveDataHeader()) << damaged.what;
    }
    EXPECT_EQ(ReadFile(folder / "data.vah"), header);
    // The delete list must survive, so it can be applied once the header is readable.
    EXPECT_TRUE(testsupport::Exists(folder / "delete.lst"));

    // As the game header of a merge: c43; as the update header: c44.
    CPackBuilder().File("a.bin", "new").Write(folder.Path(), "update");
    {
        CRecordingHost host;
        CPackUpdater pack(host, folder.Path());
        // A valid update pack is present, so the only fault the merge can meet is the damaged
        // data.vah read as its game header.
        EXPECT_FALSE(pack.MergeUpdatePack());
        EXPECT_EQ(host.status, std::vector<std::string>{"更新错误: data header file errorc43"}) << damaged.what;
    }
    EXPECT_EQ(ReadFile(folder / "data.vah"), header);
    // Damage that sits past the tree is never reached when the header is read as an update, so
    // these cases would not fail below.
    if (damaged.afterTree) return;
    CPackBuilder().File("a.bin", "old").Write(folder.Path());
    // A valid game pack is rebuilt, and the damaged bytes are moved into update.vah instead.
    WriteFile(folder / "update.vah", header);
    std::string before = ReadFile(folder / "data.vah");
    {
        CRecordingHost host;
        CPackUpdater pack(host, folder.Path());
        EXPECT_FALSE(pack.MergeUpdatePack());
        EXPECT_EQ(host.status, std::vector<std::string>{"更新错误: update header file errorc44"}) << damaged.what;
        // No markers means the update header was refused before the merge started, unlike a
        // missing data file, which still emits UPDATE_START.
        EXPECT_TRUE(host.markers.empty());
    }
    EXPECT_EQ(ReadFile(folder / "data.vah"), before);
}

// Builds a chain of depth folders named "d", each with no files and one subfolder, ending in a
// leaf with none; for example, depth 2 gives root r, then d, d and a leaf d, which is three
// folders below the root.
std::string DeepTree(int depth) {
    std::string tree;
    for (int i = 0; i < depth; ++i) tree += Name("d") + U32(0) + U32(1);
    tree += Name("d") + U32(0) + U32(0);
    // The root has no files and one folder; the two zeros after the tree end the header with an
    // empty rest space and no waste.
    return Name("r") + U32(0) + U32(1) + tree + U32(0) + U32(0);
}

// The counts 0xFFFFFFFF and 0x80000000 are the "negative" cases, so counts are checked as signed
// values; each case is named by its index only.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHeader,
    testing::Values(
        DamagedCase{"NameLength 0", U32(0) + U32(0) + U32(0) + U32(0) + U32(0)},
        DamagedCase{"NameLength 257", U32(257) + std::string(257, 'n') + U32(0) + U32(0) + U32(0) + U32(0)},
        DamagedCase{"name without its zero", U32(2) + "ab" + U32(0) + U32(0) + U32(0) + U32(0)},
        DamagedCase{"negative FileCount", Name("r") + U32(0xFFFFFFFF) + U32(0) + U32(0) + U32(0)},
        DamagedCase{"negative FolderCount", Name("r") + U32(0) + U32(0x80000000) + U32(0) + U32(0)},
        DamagedCase{"FileCount beyond the bytes left", Name("r") + U32(1000000) + FileRecord("a.bin", 0, 1) + U32(0)},
        DamagedCase{"FolderCount beyond the bytes left", Name("r") + U32(0) + U32(50) + U32(0) + U32(0)},
        DamagedCase{"RestSpaceCount beyond the bytes left", Name("r") + U32(0) + U32(0) + U32(4000000) + U32(0), true},
        DamagedCase{"ends inside a file record", Name("r") + U32(1) + Name("a.bin") + U32(3)},
        DamagedCase{"ends inside the magic", std::string()},
        DamagedCase{"WastedBytes cut short", Name("r") + U32(0) + U32(0) + U32(0) + std::string(2, '\1'), true},
        DamagedCase{"folders nested beyond any path", DeepTree(kMaxFolderDepth + 1)}),
    [](const testing::TestParamInfo<DamagedCase>& param) { return "case" + std::to_string(param.index); });

TEST(PackFormat, ReadsAFolderTreeAsDeepAsAnyPath) {
    CTempFolder folder;
    // One level less than the refused DeepTree(kMaxFolderDepth + 1) case, so the two tests
    // together pin down the limit.
    WriteFile(folder / "data.vah", HeaderWith(DeepTree(kMaxFolderDepth - 1)));
    // An empty data file is enough because this tree holds no file records.
    WriteFile(folder / "data.vaf", "");
    CRecordingHost host;
    CPackUpdater pack(host, folder.Path());
    EXPECT_TRUE(pack.LoadGameHeader());
}

TEST(PackFormat, OnlyOnePackObjectLivesAtATime) {
    CRecordingHost host;
    {
        CPackUpdater first(host);
        // A second live CPackUpdater throws std::logic_error, even one built on the same host.
        EXPECT_THROW(CPackUpdater second(host), std::logic_error);
    }
    // Once the first object is destroyed, construction succeeds again.
    EXPECT_NO_THROW(CPackUpdater again(host));
}
