// The ZIP reader against archives built byte by byte: what no writer produces.
#include <gtest/gtest.h>

#include <string>

#include "patcharchive/FileError.h"
#include "patcharchive/ZipArchive.h"
#include "patcharchive/ZipException.h"
#include "tests/patcharchive/ZipFixture.h"
#include "tests/support/TempFolder.h"

using namespace ziptest;
using testsupport::CTempFolder;
using testsupport::WriteFile;

namespace {

// Each test writes its bytes to one archive path in a temporary folder and opens that file; tests
// that open several archives call Close before the next OpenBytes.
class ZipReaderTest : public ::testing::Test {
protected:
    // Writes the bytes as an archive and opens it.
    void OpenBytes(const std::string& bytes, int searchBuffer = 32768) {
        WriteFile(m_path, bytes);
        // The third argument is the block size of the backward search for the end record;
        // SignatureAcrossTwoSearchBlocksIsFound passes 1024 to place block edges where it needs
        // them.
        m_archive.SetBufferSizes(1500000, 16384, searchBuffer);
        m_archive.Open(m_path);
    }
    // Returns 0 when the archive opens and the cause otherwise; exceptions other than
    // CZipException, such as a file error, pass through.
    int CauseOfOpen(const std::string& bytes) {
        try {
            OpenBytes(bytes);
        } catch (const CZipException& error) {
            return error.GetCause();
        }
        return 0;
    }
    // Reads the whole entry in chunks of `chunk` bytes.
    std::string ReadAll(int index, uint32_t chunk = 65535) {
        EXPECT_TRUE(m_archive.OpenEntry(index));
        std::string out;
        std::string buffer(chunk, '\0');
        for (;;) {
            uint32_t count = m_archive.ReadEntry(buffer.data(), chunk);
            out.append(buffer.data(), count);
            if (count < chunk) break;
        }
        return out;
    }
    // A linear congruential generator puts a pseudo-random byte at about one position in seven and
    // fills the rest from a 13-letter cycle, so the data compresses only partly.
    static std::string Bytes(size_t count, unsigned seed = 1) {
        std::string out(count, '\0');
        for (size_t i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            out[i] = static_cast<char>((seed >> 16) % 7 == 0 ? seed >> 8 : 'a' + (i % 13));
        }
        return out;
    }

    CTempFolder m_folder;
    std::string m_path = m_folder / "archive.zip";
    CZipArchive m_archive;
};

// Chunks of 1 to 300000 bytes cover reads far smaller and larger than the 200000-byte entries;
// CloseEntry returning 1 means the whole entry came out and its CRC matched.
TEST_F(ZipReaderTest, StoredAndDeflatedEntriesAreDeliveredByteForByteWithTheirCrcChecked) {
    std::string big = Bytes(200000);
    OpenBytes(BuildArchive({{.name = "stored.bin", .data = big, .method = 0},
                            {.name = "deflated.bin", .data = big, .method = 8},
                            {.name = "empty", .data = "", .method = 8}}));
    ASSERT_EQ(m_archive.GetEntryCount(), 3);
    for (uint32_t chunk : {1u, 1000u, 65535u, 300000u}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(ReadAll(0, chunk), big);
        EXPECT_EQ(m_archive.CloseEntry(), 1);
        EXPECT_EQ(ReadAll(1, chunk), big);
        EXPECT_EQ(m_archive.CloseEntry(), 1);
    }
    EXPECT_EQ(ReadAll(2), "");
    EXPECT_EQ(m_archive.CloseEntry(), 1);
}

// An end record alone, with zero entries and size, is a valid archive; index 0 is then out of
// range and answered with false, not an exception.
TEST_F(ZipReaderTest, EmptyArchiveOpensWithNoEntries) {
    OpenBytes(EndRecord(0, 0, 0, ""));
    EXPECT_EQ(m_archive.GetEntryCount(), 0);
    EXPECT_FALSE(m_archive.OpenEntry(0));
    EXPECT_FALSE(m_archive.IsDirectoryEntry(0));
}

// BuildArchive's offsets leave out the 5002-byte stub, so both entries read correctly only if
// their offsets are moved by that length. b is read before a, so a seek backward is tested as
// well.
TEST_F(ZipReaderTest, BytesBeforeTheArchiveShiftEveryOffset) {
    std::string stub = "MZ" + std::string(5000, '\x90');
    OpenBytes(
        BuildArchive({{.name = "a.txt", .data = "first"}, {.name = "b.txt", .data = "second", .method = 0}}, "", stub));
    EXPECT_EQ(ReadAll(1), "second");
    EXPECT_EQ(m_archive.CloseEntry(), 1);
    EXPECT_EQ(ReadAll(0), "first");
    EXPECT_EQ(m_archive.CloseEntry(), 1);
}

// 22 record bytes plus a 65535-byte comment is the farthest an end record can sit from the file
// end; one trailing byte more puts its signature beyond every search.
TEST_F(ZipReaderTest, EndRecordIsFoundBehindTheLongestCommentButNotOneByteFurther) {
    std::vector<FixtureEntry> entries = {{.name = "a.txt", .data = "content"}};
    OpenBytes(BuildArchive(entries, std::string(65535, 'c')));
    EXPECT_EQ(m_archive.GetEntryCount(), 1);
    m_archive.Close();

    // The record's comment length cannot say 65536; extra bytes after it hide it all the same.
    std::string hidden = BuildArchive(entries, std::string(65535, 'c')) + "x";
    EXPECT_EQ(CauseOfOpen(hidden), CZipException::CentralDirNotFound);
}

// The comment's last 22 bytes are themselves an end record with zero entries; a count of 0 shows
// that the later record was the one taken.
TEST_F(ZipReaderTest, EndRecordNearestTheEndIsTaken) {
    // The comment holds a second, empty end record at the very end of the file.
    std::string archive = BuildArchive({{.name = "a.txt", .data = "content"}}, EndRecord(0, 0, 0, ""));
    OpenBytes(archive);
    EXPECT_EQ(m_archive.GetEntryCount(), 0);
}

TEST_F(ZipReaderTest, SignatureAcrossTwoSearchBlocksIsFound) {
    std::string base = BuildArchive({{.name = "a.txt", .data = "content"}});
    // With 1024-byte blocks read from the end, the signature at each of these distances
    // from the end of the file is cut by a block edge in one of the ways possible.
    for (size_t cut = 1; cut <= 3; ++cut) {
        SCOPED_TRACE(cut);
        // The base archive ends with a zero comment length, which is replaced here by 1002 + cut,
        // so the signature starts 1024 + cut bytes from the end. Cut 1, 2 and 3 leave 1, 2 and 3
        // of its four bytes in the earlier block.
        size_t commentSize = 1024 - 22 + cut;
        std::string archive = base.substr(0, base.size() - 2);
        archive += static_cast<char>(commentSize & 0xFF);
        archive += static_cast<char>(commentSize >> 8);
        archive += std::string(commentSize, 'c');
        m_archive.Close();
        OpenBytes(archive, 1024);
        EXPECT_EQ(m_archive.GetEntryCount(), 1);
    }
}

TEST_F(ZipReaderTest, DamagedDirectoriesAreRefusedWithTheirCause) {
    std::string good = BuildArchive({{.name = "a.txt", .data = "content"}, {.name = "b.txt", .data = "more"}});
    std::string centralBroken = good;
    // Reads the low byte of the central directory size, 10 bytes from the end. The two small
    // central headers total well under 256 bytes, so that byte is the whole size. Stepping back
    // from the end record by it reaches the first central header, whose third signature byte is
    // then overwritten.
    size_t centralSize = static_cast<unsigned char>(good[good.size() - 10]);
    centralBroken[good.size() - 22 - centralSize + 2] = 'X';  // first central signature
    // Two end records that contradict themselves: two entries in a zero-byte directory, and a
    // 10-byte directory that holds no entries.
    std::string entriesWithoutSize = good.substr(0, good.size() - 22) + EndRecord(2, 0, 0, "");
    std::string sizeWithoutEntries = good.substr(0, good.size() - 22) + EndRecord(0, 10, 0, "");
    struct Case {
        const char* what;
        std::string bytes;
        int cause;
    } cases[] = {
        {"not an archive", std::string(5000, 'z'), CZipException::CentralDirNotFound},
        {"empty file", "", CZipException::CentralDirNotFound},
        {"signature without a record", "PK\x05\x06", CZipException::BadArchive},
        {"comment longer than the file", good.substr(0, good.size() - 2) + "\xff\x00", CZipException::BadArchive},
        {"directory beyond the end record", good.substr(0, good.size() - 22) + EndRecord(2, 1000000, 0, ""),
         CZipException::BadArchive},
        {"central header signature", centralBroken, CZipException::BadArchive},
        {"front cut off", good.substr(40), CZipException::BadArchive},
        {"entries without size", entriesWithoutSize, CZipException::BadArchive},
        {"size without entries", sizeWithoutEntries, CZipException::BadArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_archive.Close();
        EXPECT_EQ(CauseOfOpen(c.bytes), c.cause);
        // Each refused open must leave the archive closed.
        EXPECT_TRUE(m_archive.IsClosed());
    }
}

// A file that cannot be opened raises CFileError, not a CZipException with a cause.
TEST_F(ZipReaderTest, MissingArchiveRaisesTheFileError) {
    EXPECT_THROW(m_archive.Open(m_folder / "missing.zip"), CFileError);
}

// The 70000 bytes need more than one 65535-byte read. With bit 3 set, the local header holds zeros
// for CRC and sizes, and the entry after it must still read back correctly.
TEST_F(ZipReaderTest, DataDescriptorsWithAndWithoutSignatureAreCompared) {
    std::string data = Bytes(70000);
    for (bool signature : {true, false}) {
        for (uint16_t method : {uint16_t(0), uint16_t(8)}) {
            SCOPED_TRACE(std::to_string(signature) + "/" + std::to_string(method));
            m_archive.Close();
            OpenBytes(BuildArchive({{.name = "d.bin",
                                     .data = data,
                                     .method = method,
                                     .descriptor = true,
                                     .descriptorSignature = signature},
                                    {.name = "next.txt", .data = "after"}}));
            EXPECT_EQ(ReadAll(0), data);
            EXPECT_EQ(m_archive.CloseEntry(), 1);
            EXPECT_EQ(ReadAll(1), "after");
            EXPECT_EQ(m_archive.CloseEntry(), 1);
        }
    }
    m_archive.Close();
    // Only the descriptor's CRC is wrong: every byte is still delivered, and CloseEntry raises
    // BadArchive. The entry counts as closed, since reopening it succeeds.
    OpenBytes(BuildArchive({{.name = "d.bin", .data = data, .descriptor = true, .descriptorCrc = 1234}}));
    EXPECT_EQ(ReadAll(0), data);
    try {
        m_archive.CloseEntry();
        ADD_FAILURE() << "a descriptor that disagrees must be refused";
    } catch (const CZipException& error) {
        EXPECT_EQ(error.GetCause(), CZipException::BadArchive);
    }
    // The entry is closed all the same: the next one opens.
    EXPECT_EQ(ReadAll(0), data);
}

// The central CRC has its lowest bit flipped; every byte still comes out, and only CloseEntry
// raises BadCrc, carrying the archive's path.
TEST_F(ZipReaderTest, WrongCrcIsRaisedOnlyAfterEveryByteWasDelivered) {
    std::string data = Bytes(100000);
    OpenBytes(BuildArchive({{.name = "a.bin", .data = data, .crc = Crc32(data) ^ 1}}));
    EXPECT_EQ(ReadAll(0), data);
    try {
        m_archive.CloseEntry();
        ADD_FAILURE() << "no CRC error";
    } catch (const CZipException& error) {
        EXPECT_EQ(error.GetCause(), CZipException::BadCrc);
        EXPECT_EQ(error.GetArchivePath(), m_path);
    }
}

// Each case changes one local header field or bit against the central header; OpenEntry must raise
// BadArchive, and afterwards index 5, past the single entry, answers false.
TEST_F(ZipReaderTest, LocalHeaderThatDisagreesIsRefused) {
    std::string data = "some content";
    struct Case {
        const char* what;
        FixtureEntry entry;
    } cases[] = {
        {"method", {.name = "a", .data = data, .localMethod = 0}},
        {"crc", {.name = "a", .data = data, .localCrc = 7}},
        {"encryption bit", {.name = "a", .data = data, .flag = 0x0001, .localFlag = 0}},
        {"descriptor bit", {.name = "a", .data = data, .flag = 0x0008, .localFlag = 0}},
        {"descriptor bit, local only", {.name = "a", .data = data, .localFlag = 0x0008}},
        {"UTF-8 bit", {.name = "a", .data = data, .flag = 0x0800, .localFlag = 0}},
        {"UTF-8 bit, local only", {.name = "a", .data = data, .localFlag = 0x0800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_archive.Close();
        OpenBytes(BuildArchive({c.entry}));
        try {
            m_archive.OpenEntry(0);
            ADD_FAILURE() << "opened";
        } catch (const CZipException& error) {
            EXPECT_EQ(error.GetCause(), CZipException::BadArchive);
        }
        EXPECT_FALSE(m_archive.OpenEntry(5));
    }
}

TEST_F(ZipReaderTest, FlagBitsThatAreOnlyHintsMayDiffer) {
    // Bits 1 and 2 tell the compression level; some writers set them in one header only.
    const std::string data = Bytes(1000);
    // Besides the level bits, two pairs set bit 11 in both headers with different level bits, and
    // the last two pairs set bit 4 or bit 15 in one header only; all of them must read cleanly.
    const std::pair<uint16_t, uint16_t> flags[] = {{0x0002, 0},      {0x0004, 0},      {0x0006, 0}, {0, 0x0006},
                                                   {0x0802, 0x0800}, {0x0804, 0x0802}, {0x0010, 0}, {0, 0x8000}};
    for (auto [central, local] : flags) {
        SCOPED_TRACE(std::to_string(central) + "/" + std::to_string(local));
        m_archive.Close();
        OpenBytes(BuildArchive({{.name = "a", .data = data, .flag = central, .localFlag = local}}));
        EXPECT_EQ(ReadAll(0), data);
        EXPECT_EQ(m_archive.CloseEntry(), 1);
    }
}

// The sizes announce 80000 bytes but the stream holds 50000: all 50000 come out, and CloseEntry
// returns -1 rather than raising.
TEST_F(ZipReaderTest, DeflateStreamEndingEarlyClosesShort) {
    std::string data = Bytes(50000);
    OpenBytes(BuildArchive({{.name = "a.bin", .data = data, .uncompressedSize = 80000}}));
    EXPECT_EQ(ReadAll(0), data);
    EXPECT_EQ(m_archive.CloseEntry(), -1);
}

TEST_F(ZipReaderTest, TruncatedCompressedDataNeverHangs) {
    std::string data = Bytes(50000);
    // The compressed size defaults to the cut payload's length, so input runs out before the
    // deflate stream ends.
    std::string deflated = RawDeflate(data);
    // The stream is cut, and the sizes say so: what zlib can decode comes out, then
    // the entry is damaged.
    OpenBytes(BuildArchive({{.name = "a.bin", .data = data, .payload = deflated.substr(0, deflated.size() / 2)}}));
    EXPECT_TRUE(m_archive.OpenEntry(0));
    std::string got;
    std::string buffer(4096, '\0');
    try {
        // Reads until a call returns 0; the exception must break the loop first, and whatever came
        // out before it must be a prefix of the data.
        for (uint32_t count; (count = m_archive.ReadEntry(buffer.data(), 4096)) > 0;) got.append(buffer, 0, count);
        ADD_FAILURE() << "a stream cut short must raise";
    } catch (const CZipException& error) {
        EXPECT_EQ(error.GetCause(), CZipException::ZlibBufferError);
    }
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), data.size());
    EXPECT_EQ(got, data.substr(0, got.size()));
    m_archive.Close();
    // The sizes promise more compressed bytes than the file holds.
    std::string archive = BuildArchive({{.name = "a.bin", .data = data, .compressedSize = 900000}});
    OpenBytes(archive.substr(0, archive.size()));
    EXPECT_TRUE(m_archive.OpenEntry(0));
    try {
        while (m_archive.ReadEntry(buffer.data(), 4096) == 4096) {}
        ADD_FAILURE() << "a short read must raise";
    } catch (const CZipException& error) {
        EXPECT_EQ(error.GetCause(), CZipException::BadArchive);
    }
}

TEST_F(ZipReaderTest, StreamHoldingMoreThanAnnouncedIsDamaged) {
    // The announced size ends on a chunk boundary, so the next read finds output left.
    std::string data = Bytes(65535 + 100);
    OpenBytes(BuildArchive({{.name = "a.bin", .data = data, .uncompressedSize = 65535}}));
    EXPECT_TRUE(m_archive.OpenEntry(0));
    std::string buffer(65535, '\0');
    EXPECT_EQ(m_archive.ReadEntry(buffer.data(), 65535), 65535u);
    try {
        m_archive.ReadEntry(buffer.data(), 65535);
        ADD_FAILURE() << "output beyond the announced size must raise";
    } catch (const CZipException& error) {
        EXPECT_EQ(error.GetCause(), CZipException::ZlibBufferError);
    }
}

TEST_F(ZipReaderTest, GarbageInsteadOfDeflateDataRaisesTheZlibCause) {
    // The CRC and sizes still describe "xyz" and only the payload is replaced, so the error comes
    // from inflating it.
    OpenBytes(BuildArchive({{.name = "a.bin", .data = "xyz", .payload = std::string(40, '\xff')}}));
    EXPECT_TRUE(m_archive.OpenEntry(0));
    char buffer[100];
    try {
        m_archive.ReadEntry(buffer, sizeof buffer);
        ADD_FAILURE() << "no error";
    } catch (const CZipException& error) {
        EXPECT_EQ(error.GetCause(), CZipException::ZlibDataError);
    }
}

TEST_F(ZipReaderTest, StoredEntryWithCompressedButNoUncompressedBytesIsDamaged) {
    // Stored data has equal compressed and uncompressed sizes; here 100 against 0 is refused
    // already by OpenEntry, before any read.
    OpenBytes(BuildArchive(
        {{.name = "a.bin", .data = "", .method = 0, .compressedSize = 100, .payload = std::string(100, 'x')}}));
    try {
        m_archive.OpenEntry(0);
        ADD_FAILURE() << "opened";
    } catch (const CZipException& error) {
        EXPECT_EQ(error.GetCause(), CZipException::BadArchive);
    }
}

TEST_F(ZipReaderTest, EncryptedAndAlreadyOpenEntriesAreRefused) {
    // Flag bit 0 marks encryption, so entry 0 is refused with false, not an exception. Entry 1
    // cannot be opened twice; closing it before any read returns -1, and a second close with no
    // entry open returns 0.
    OpenBytes(BuildArchive({{.name = "secret", .data = "x", .method = 0, .flag = 1}, {.name = "plain", .data = "y"}}));
    EXPECT_FALSE(m_archive.OpenEntry(0));
    EXPECT_TRUE(m_archive.OpenEntry(1));
    EXPECT_FALSE(m_archive.OpenEntry(1));
    EXPECT_EQ(m_archive.CloseEntry(), -1) << "nothing read yet: fewer bytes than announced";
    EXPECT_EQ(m_archive.CloseEntry(), 0) << "no entry open";
}

TEST_F(ZipReaderTest, NamesAreConvertedAndUseBackslashes) {
    const std::string gbk = "\xb8\xfc\xd0\xc2/\xce\xc4\xbc\xfe.txt";  // 更新/文件.txt in GBK
    const std::string utf8 = "\xe6\x9b\xb4\xe6\x96\xb0/\xe6\x96\x87\xe4\xbb\xb6.txt";
    // Builds a Unicode path extra field by hand: the id bytes, a one-byte data length (5 + name
    // length, under 256) with a zero high byte, version 1, the CRC of the stored name x/y.txt,
    // then the UTF-8 name.
    std::string unicodeExtra = "\x75\x70";
    unicodeExtra += static_cast<char>(5 + utf8.size());
    unicodeExtra += '\0';
    unicodeExtra += '\x01';
    uint32_t crc = Crc32("x/y.txt");
    for (int shift = 0; shift < 32; shift += 8) unicodeExtra += static_cast<char>((crc >> shift) & 0xFF);
    unicodeExtra += utf8;
    // Slashes come back as backslashes. The name without bit 11, the one with bit 11 and the one
    // replaced through the extra field must all give the same UTF-8 name.
    OpenBytes(BuildArchive({{.name = "maps/sub/a.bin", .data = "1"},
                            {.name = gbk, .data = "2"},
                            {.name = utf8, .data = "3", .flag = 0x800},
                            {.name = "x/y.txt", .data = "4", .centralExtra = unicodeExtra}}));
    std::string expected = "\xe6\x9b\xb4\xe6\x96\xb0\\\xe6\x96\x87\xe4\xbb\xb6.txt";
    const char* names[] = {"maps\\sub\\a.bin", expected.c_str(), expected.c_str(), expected.c_str()};
    for (int i = 0; i < 4; ++i) {
        CZipFileHeader header;
        ASSERT_TRUE(m_archive.GetEntryInfo(header, i));
        EXPECT_EQ(header.GetFileName(), names[i]) << i;
        EXPECT_EQ(ReadAll(i), std::to_string(i + 1)) << "the local name length is the stored one";
        EXPECT_EQ(m_archive.CloseEntry(), 1);
    }
    CZipFileHeader header;
    // Index 4 is past the four entries.
    EXPECT_FALSE(m_archive.GetEntryInfo(header, 4));
}

}  // namespace
