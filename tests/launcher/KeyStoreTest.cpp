// The settings key over the file key store: creation, values, names, the virtual
// store fallback.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>

#include "launcher/core/MyRegKey.h"
#include "platform/KeyStore.h"
#include "tests/launcher/TestRegistry.h"

using namespace platform;
using testsupport::CScopedEnvironment;
using testsupport::CTestRegistry;

namespace {

// Backslash-separated key path. The store turns each segment into a folder under its root, as
// ValueFile and the folder checks below show.
constexpr const char* kKeyPath = "SOFTWARE\\TALVE\\Velmor";

// Builds the on-disk path of a value in kKeyPath's folder: the key's segments joined with '/',
// then the name plus ".value". It only fits kKeyPath, so the tests can read the stored bytes
// directly.
std::string ValueFile(const std::string& root, const char* name) {
    return root + "/SOFTWARE/TALVE/Velmor/" + name + ".value";
}

// A new key reports kRegCreatedNewKey and gets its folder. A second CMyRegKey created on the same
// path reports kRegOpenedExistingKey.
TEST(KeyStore, FirstRunCreatesTheKeyAndReadsNothing) {
    CTestRegistry registry;
    CMyRegKey key;
    uint32_t disposition = 0;
    // Create returns 0 on success. The disposition out-parameter tells whether the key was created
    // or opened.
    ASSERT_EQ(key.Create(CStoreKey::LocalMachine(), kKeyPath, nullptr, 0, 0xF003F, nullptr, &disposition), 0);
    EXPECT_EQ(disposition, kRegCreatedNewKey);
    EXPECT_TRUE(std::filesystem::is_directory(registry.MachineRoot() + "/SOFTWARE/TALVE/Velmor"));
    EXPECT_FALSE(key.Key()->IsVirtualised());

    char buffer[kRegValueBufferSize];
    // A missing value returns kRegFileNotFound but still leaves the buffer holding an empty
    // string, so callers may read it whatever the result.
    EXPECT_EQ(key.QueryValue(buffer, "PATCH_GROUP"), kRegFileNotFound);
    EXPECT_STREQ(buffer, "");

    CMyRegKey again;
    ASSERT_EQ(again.Create(CStoreKey::LocalMachine(), kKeyPath, nullptr, 0, 0xF003F, nullptr, &disposition), 0);
    EXPECT_EQ(disposition, kRegOpenedExistingKey);
}

TEST(KeyStore, StringValuesKeepTheirTerminatingZeroAndSurviveReopening) {
    CTestRegistry registry;
    {
        CMyRegKey key;
        ASSERT_EQ(key.Create(CStoreKey::LocalMachine(), kKeyPath), 0);
        ASSERT_EQ(key.SetValue("12", "PATCH_GROUP"), 0);
        ASSERT_EQ(key.SetValue("0", "PATCH_GROUP"), 0);  // replaces
        // Close can be called twice and returns 0 both times. Once closed, SetValue gives
        // kRegInvalidHandle instead of writing.
        EXPECT_EQ(key.Close(), 0);
        EXPECT_FALSE(key.IsOpen());
        EXPECT_EQ(key.Close(), 0);
        EXPECT_EQ(key.SetValue("1", "PATCH_GROUP"), kRegInvalidHandle);
    }
    // The file holds the type name, a newline, then the text with its terminating zero: "REG_SZ"
    // (6) + '\n' (1) + '0' (1) + '\0' (1) = 9 bytes. Only the last SetValue before Close is kept.
    EXPECT_EQ(testsupport::ReadFile(ValueFile(registry.MachineRoot(), "PATCH_GROUP")), std::string("REG_SZ\n0\0", 9));
    // Only the value file is left behind by the atomic replacement.
    size_t entries = 0;
    // Counting every entry in the key folder shows that the replacing write leaves no temporary or
    // earlier file beside the value.
    for (auto& entry : std::filesystem::directory_iterator(registry.MachineRoot() + "/SOFTWARE/TALVE/Velmor")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);

    CMyRegKey key;
    // Key path and value name are spelled in a different case from how they were written, and
    // still resolve to the same folder and file.
    ASSERT_EQ(key.Create(CStoreKey::LocalMachine(), "software\\talve\\VELMOR"), 0);  // names without case
    std::string text;
    EXPECT_EQ(key.QueryValue(text, "patch_group"), 0);
    EXPECT_EQ(text, "0");
    uint32_t type = 0, size = 0;
    // With null data, QueryValue reports only type and size. The size 2 is the character '0' plus
    // its zero.
    EXPECT_EQ(key.Key()->QueryValue("PATCH_GROUP", &type, nullptr, &size), 0);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, 2u);
}

TEST(KeyStore, ValuesOfAnyTypeReadAsTextAndLongOnesAreErrors) {
    CTestRegistry registry;
    CMyRegKey key;
    ASSERT_EQ(key.Create(CStoreKey::LocalMachine(), kKeyPath), 0);
    // Key() yields a const store. Casting it away lets the test write raw values of any type and
    // length, which CMyRegKey::SetValue, taking only text, cannot.
    CStoreKey& store = const_cast<CStoreKey&>(*key.Key());

    struct Case {
        const char* name;
        uint32_t type;
        std::string bytes;
        long result;
        std::string text;
    };
    // fits has one character less than the buffer, so with a zero it fills the buffer exactly. The
    // cases below probe that limit and one and two bytes past it.
    const std::string fits(kRegValueBufferSize - 1, '7');
    const Case cases[] = {
        {"dword three", kRegDword, std::string("\x03\0\0\0", 4), 0, "\x03"},
        {"dword digit", kRegDword, std::string("7\0\0\0", 4), 0, "7"},
        {"binary no zero", kRegBinary, "42", 0, "42"},
        {"empty", kRegSz, "", 0, ""},
        {"fits with zero", kRegSz, fits + '\0', 0, fits},
        {"fills buffer without zero", kRegSz, fits + '7', kRegMoreData, ""},
        {"longer than buffer", kRegSz, fits + "77" + '\0', kRegMoreData, ""},
        {"type 99", 99, std::string("5\0", 2), 0, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(store.SetValue(c.name, c.type, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0);
        char buffer[kRegValueBufferSize];
        // Filling the buffer with 'x' first makes any unterminated or partly copied result show in
        // the string and last-byte checks.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(key.QueryValue(buffer, c.name), c.result);
        EXPECT_EQ(std::string(buffer), c.text);
        // Whatever the result, the last byte must be a zero, so the buffer is always a terminated
        // string.
        EXPECT_EQ(buffer[sizeof buffer - 1], '\0');
    }
}

TEST(KeyStore, DamagedValueFilesAreErrorsNotCrashes) {
    CTestRegistry registry;
    CMyRegKey key;
    ASSERT_EQ(key.Create(CStoreKey::LocalMachine(), kKeyPath), 0);
    const std::string folder = registry.MachineRoot() + "/SOFTWARE/TALVE/Velmor/";
    // Four kinds of damage: no type line, an unknown type name, a body longer than
    // kRegMaxValueSize, and a folder where the value file should be.
    testsupport::WriteFile(folder + "NoType.value", "7");
    testsupport::WriteFile(folder + "BadType.value", "REG_WHATEVER\n7");
    testsupport::WriteFile(folder + "Huge.value", "REG_SZ\n" + std::string(kRegMaxValueSize + 100, '1'));
    std::filesystem::create_directory(folder + "Folder.value");
    std::string text = "old";
    EXPECT_EQ(key.QueryValue(text, "NoType"), kRegCorrupt);
    // A failed query also clears the text out-parameter, so a caller never sees a stale value.
    EXPECT_EQ(text, "");
    EXPECT_EQ(key.QueryValue(text, "BadType"), kRegCorrupt);
    EXPECT_EQ(key.QueryValue(text, "Huge"), kRegCorrupt);
    // For the folder case only a non-zero result is required; no particular code is pinned.
    EXPECT_NE(key.QueryValue(text, "Folder"), 0);
}

TEST(KeyStore, NamesThatWouldLeaveTheKeyAreRefused) {
    CTestRegistry registry;
    CMyRegKey key;
    ASSERT_EQ(key.Create(CStoreKey::LocalMachine(), kKeyPath), 0);
    // Refused path forms: parent segments, a forward slash, a leading separator, an empty segment
    // between separators, and a trailing separator. Each failed Create leaves the key unopened.
    for (const char* path : {"..\\..\\escape", "SOFTWARE\\..", "a/b", "\\SOFTWARE", "SOFTWARE\\\\X", "SOFTWARE\\"}) {
        SCOPED_TRACE(path);
        CMyRegKey other;
        EXPECT_NE(other.Create(CStoreKey::LocalMachine(), path), 0);
        EXPECT_FALSE(other.IsOpen());
    }
    // Value names holding a separator or "..", and a 300-character name, are refused with
    // kRegInvalidParameter.
    for (const char* name : {"../escape", "a\\b", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(key.SetValue("1", name), kRegInvalidParameter);
    }
    EXPECT_EQ(key.SetValue("1", std::string(300, 'n')), kRegInvalidParameter);
    // Nothing may have been written beside the registry folder by any refused name.
    EXPECT_FALSE(testsupport::Exists(registry.Folder() / "escape"));
    EXPECT_FALSE(testsupport::Exists(registry.Folder() / "escape.value"));
}

TEST(KeyStore, UncreatableMachineStoreFallsBackToTheVirtualStore) {
    CTestRegistry registry;
    // A file where the machine store's folder should be: creating it fails even for root.
    testsupport::WriteFile(registry.Folder() / "blocked", "");
    // The machine root is pointed below a plain file, so its folders can never be made and Create
    // has to use the virtual store.
    CScopedEnvironment machine("VELMOR_REGISTRY_ROOT", registry.Folder() / "blocked/registry");

    CMyRegKey key;
    ASSERT_EQ(key.Create(CStoreKey::LocalMachine(), kKeyPath), 0);
    EXPECT_TRUE(key.Key()->IsVirtualised());
    ASSERT_EQ(key.SetValue("3", "PATCH_SERVER"), 0);
    // The write lands under VirtualRoot, in the same file format as the machine store.
    EXPECT_EQ(testsupport::ReadFile(ValueFile(registry.VirtualRoot(), "PATCH_SERVER")), std::string("REG_SZ\n3\0", 9));
    std::string text;
    EXPECT_EQ(key.QueryValue(text, "PATCH_SERVER"), 0);
    EXPECT_EQ(text, "3");

    // Without a user state folder either, Create fails and the key held so far stays.
    CScopedEnvironment state("XDG_STATE_HOME", std::nullopt);
    // With XDG_STATE_HOME and HOME both unset, no virtual store folder can be found either.
    CScopedEnvironment home("HOME", std::nullopt);
    // A failed Create on a key that is already open keeps the earlier handle: IsOpen stays true
    // and reads still work.
    EXPECT_NE(key.Create(CStoreKey::LocalMachine(), kKeyPath), 0);
    EXPECT_TRUE(key.IsOpen());
    EXPECT_EQ(key.QueryValue(text, "PATCH_SERVER"), 0);
    EXPECT_EQ(text, "3");

    CMyRegKey none;
    EXPECT_NE(none.Create(CStoreKey::LocalMachine(), kKeyPath), 0);
    EXPECT_FALSE(none.IsOpen());
    // A key whose only Create failed is not open, and queries on it return kRegInvalidHandle.
    EXPECT_EQ(none.QueryValue(text, "PATCH_SERVER"), kRegInvalidHandle);
}

// A user without write rights to the machine store, as a player without
// administrator rights: the machine's values show through, writes go to the
// user's virtual store, the machine store stays as it was.
TEST(KeyStore, ReadOnlyMachineStoreIsShadowedByTheVirtualStore) {
    CTestRegistry registry;
    {
        CMyRegKey admin;
        ASSERT_EQ(admin.Create(CStoreKey::LocalMachine(), kKeyPath), 0);
        ASSERT_EQ(admin.SetValue("2", "PATCH_GROUP"), 0);
        ASSERT_EQ(admin.SetValue("5", "PATCH_SERVER"), 0);
    }
    // The registry folder is opened to everyone, so a child running under another uid can reach
    // the machine store under it.
    std::filesystem::permissions(registry.Folder().Path(), std::filesystem::perms::all);
    std::filesystem::create_directories(registry.StateHome());
    // Root ignores permission bits, so as root the child drops to another uid and gets the state
    // home by chown. Otherwise, owner write is removed from the key folder for the same user.
    const uid_t user = getuid() == 0 ? 65534 : getuid();
    if (getuid() == 0) {
        ASSERT_EQ(chown(registry.StateHome().c_str(), user, user), 0);
    } else {
        std::filesystem::permissions(registry.MachineRoot() + "/SOFTWARE/TALVE/Velmor",
                                     std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    }

    // Forking keeps the uid change out of the test process. The child reports the first failing
    // step by its own exit code, 10 to 16.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setgid comes before setuid because, once the uid is dropped, the process may no longer
        // change its group.
        if (getuid() == 0 && (setgid(user) != 0 || setuid(user) != 0)) _exit(10);
        CMyRegKey key;
        if (key.Create(CStoreKey::LocalMachine(), kKeyPath) != 0) _exit(11);
        if (!key.Key()->IsVirtualised()) _exit(12);
        std::string text;
        // The machine's value shows through, the write goes to the virtual store, and the
        // machine's other value is still read.
        if (key.QueryValue(text, "PATCH_GROUP") != 0 || text != "2") _exit(13);
        if (key.SetValue("4", "PATCH_GROUP") != 0) _exit(14);
        if (key.QueryValue(text, "PATCH_GROUP") != 0 || text != "4") _exit(15);
        if (key.QueryValue(text, "PATCH_SERVER") != 0 || text != "5") _exit(16);
        // _exit leaves the child without running gtest's or the library's exit handlers, which
        // belong to the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The machine store still holds 2, and the user's 4 sits only in the virtual store.
    EXPECT_EQ(testsupport::ReadFile(ValueFile(registry.MachineRoot(), "PATCH_GROUP")), std::string("REG_SZ\n2\0", 9));
    EXPECT_EQ(testsupport::ReadFile(ValueFile(registry.VirtualRoot(), "PATCH_GROUP")), std::string("REG_SZ\n4\0", 9));
    // Gives the owner back the rights removed from the key folder in the non-root branch.
    std::filesystem::permissions(registry.MachineRoot() + "/SOFTWARE/TALVE/Velmor", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
}

}  // namespace
