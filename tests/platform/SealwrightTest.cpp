/*
 * Checks sealing a file in place with a per-user key and opening it again into a separate
 * plaintext copy. The fixture gives a test its own temporary folder and points the key path, which
 * is state shared by the whole process, into it. A test then writes plaintext, calls encryptFile,
 * perhaps alters the file, the key or the key path, and calls decryptFile, which returns the
 * copy's path and reports through status. A copy that comes back is the test's to remove.
 */
#include "platform/Sealwright.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads through stream buffer iterators, which skip no whitespace. A file that cannot be opened
// gives an empty string.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so the next call
    // sees the bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class SealwrightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's inside the string's own buffer, so pattern holds the real
        // folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "sealwright-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Neither keys nor deep exists yet, so the first encryption has to create both.
        keyFile = root + "/keys/deep/user.key";
        Sealwright::setKeyFilePath(keyFile);
    }
    void TearDown() override
    {
        // Ends the override, so the process does not keep a key path into the deleted folder.
        Sealwright::setKeyFilePath({});
        fs::remove_all(root);
    }

    // Plaintext of a few sizes, with every byte value.
    static std::string sample(std::size_t size)
    {
        std::string bytes(size, '\0');
        // 131 is odd, so 256 successive indices give 256 different bytes, starting 7, 138, 13.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xff);
        return bytes;
    }

    std::string root;
    std::string keyFile;
};

TEST_F(SealwrightTest, RoundTripGivesThePlaintextInAPrivateCopy)
{
    for (std::size_t size : {0u, 1u, 37u, 70000u}) {
        const std::string path = root + "/kernel.psf";
        const std::string plain = sample(size);
        writeBytes(path, plain);
        ASSERT_EQ(Sealwright::encryptFile(path), Sealwright::Ok);

        const std::string stored = readBytes(path);
        EXPECT_EQ(stored.size(), size + 44);  // header, nonce, MAC
        // A one-byte prefix could turn up in the sealed bytes by chance, and an empty one is
        // always found.
        if (size >= 16) {
            EXPECT_EQ(stored.find(plain.substr(0, 16)), std::string::npos);
        }

        int status = -1;
        const std::string copy = Sealwright::decryptFile(path, status);
        ASSERT_EQ(status, Sealwright::Ok);
        // Fatal, because the loop removes copy at its end and would otherwise delete the sealed
        // file itself.
        ASSERT_NE(copy, path);
        EXPECT_EQ(readBytes(copy), plain);
        EXPECT_EQ(modeOf(copy) & 077, 0u);
        EXPECT_EQ(fs::path(copy).parent_path().string(), Sealwright::copyFolder());
        EXPECT_EQ(modeOf(Sealwright::copyFolder()), 0700u);
        EXPECT_EQ(readBytes(path), stored);  // reading leaves the stored file alone
        fs::remove(copy);
    }
}

TEST_F(SealwrightTest, TheKeyIsMadeOnceInAPrivateFile)
{
    ASSERT_FALSE(fs::exists(keyFile));
    const std::string path = root + "/a.psf";
    writeBytes(path, "plain");
    ASSERT_EQ(Sealwright::encryptFile(path), Sealwright::Ok);
    EXPECT_EQ(modeOf(keyFile), 0600u);
    EXPECT_EQ(modeOf(root + "/keys/deep"), 0700u);
    const std::string key = readBytes(keyFile);
    EXPECT_EQ(key.size(), 32u);

    // Encryption replaced the content, so plaintext is written back before the second run, which
    // must find the key and reuse it.
    writeBytes(path, "plain");
    ASSERT_EQ(Sealwright::encryptFile(path), Sealwright::Ok);
    EXPECT_EQ(readBytes(keyFile), key);
    // No stray temporary files beside the key or the sealed file.
    EXPECT_EQ(std::distance(fs::directory_iterator(root + "/keys/deep"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(root), {}), 2);
}

TEST_F(SealwrightTest, ThreadsMakingTheKeyAtOnceAgreeOnOne)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and nothing is
    // reallocated under them.
    std::vector<int> results(kThreads, -1);
    for (int i = 0; i < kThreads; ++i) {
        writeBytes(root + "/f" + std::to_string(i), "content " + std::to_string(i));
        threads.emplace_back([&, i] { results[i] = Sealwright::encryptFile(root + "/f" + std::to_string(i)); });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(results[i], Sealwright::Ok);
        int status = -1;
        // Decryption uses the one key left in the key file; a thread that had sealed with another
        // key would show up here as Forged.
        const std::string copy = Sealwright::decryptFile(root + "/f" + std::to_string(i), status);
        ASSERT_EQ(status, Sealwright::Ok);
        EXPECT_EQ(readBytes(copy), "content " + std::to_string(i));
        fs::remove(copy);
    }
}

struct Damage {
    const char* name;
    void (*apply)(std::string& sealed);
    int expected;
};

TEST_F(SealwrightTest, FailedDecryptionGivesAStatusAndNoCopy)
{
    // The sealed file is 500 + 44 = 544 bytes. Cut to 543 it still has room for the 44 bytes of
    // overhead and fails as Forged; cut to 30 it does not and counts as NotSealed, as does a wrong
    // first byte.
    const Damage damages[] = {
        {"flipped sample byte", [](std::string& s) { s[s.size() - 3] ^= 0x10; }, Sealwright::Forged},
        {"flipped nonce byte", [](std::string& s) { s[6] ^= 0x01; }, Sealwright::Forged},
        {"cut short", [](std::string& s) { s.resize(s.size() - 1); }, Sealwright::Forged},
        {"header only", [](std::string& s) { s.resize(30); }, Sealwright::NotSealed},
        {"no magic", [](std::string& s) { s[0] = 'X'; }, Sealwright::NotSealed},
        {"empty", [](std::string& s) { s.clear(); }, Sealwright::NotSealed},
    };
    const std::string path = root + "/k.psf";
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        writeBytes(path, sample(500));
        ASSERT_EQ(Sealwright::encryptFile(path), Sealwright::Ok);
        std::string sealed = readBytes(path);
        damage.apply(sealed);
        writeBytes(path, sealed);
        const std::string folder = Sealwright::copyFolder();
        // Counted rather than expected to be empty, so copies already there do not matter. An
        // empty folder path cannot be listed and counts as 0.
        const auto before = folder.empty() ? 0 : std::distance(fs::directory_iterator(folder), {});

        int status = Sealwright::Ok;
        const std::string copy = Sealwright::decryptFile(path, status);
        EXPECT_EQ(status, damage.expected);
        EXPECT_TRUE(copy.empty());
        const std::string after = Sealwright::copyFolder();
        if (!after.empty()) {
            EXPECT_EQ(std::distance(fs::directory_iterator(after), {}), before);
        }
    }
}

TEST_F(SealwrightTest, AnotherUsersKeyCannotOpenTheFile)
{
    const std::string path = root + "/k.psf";
    writeBytes(path, sample(100));
    ASSERT_EQ(Sealwright::encryptFile(path), Sealwright::Ok);
    // Nothing exists at this path yet, and the result is still expected to be Forged, not NoKey.
    Sealwright::setKeyFilePath(root + "/other.key");
    int status = Sealwright::Ok;
    EXPECT_TRUE(Sealwright::decryptFile(path, status).empty());
    EXPECT_EQ(status, Sealwright::Forged);
}

TEST_F(SealwrightTest, MissingFileGivesNoCopy)
{
    int status = Sealwright::Ok;
    const std::string copy = Sealwright::decryptFile(root + "/none.psf", status);
    EXPECT_EQ(status, Sealwright::ReadFailed);
    EXPECT_TRUE(copy.empty());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(Sealwright::encryptFile(root + "/none.psf"), Sealwright::ReadFailed);
    EXPECT_FALSE(fs::exists(root + "/none.psf"));
}

// A FIFO must not hold the caller until someone writes; a link is not followed.
TEST_F(SealwrightTest, OnlyARegularFileIsRead)
{
    const std::string sealed = root + "/k.psf";
    writeBytes(sealed, sample(100));
    ASSERT_EQ(Sealwright::encryptFile(sealed), Sealwright::Ok);
    const std::string fifo = root + "/fifo.psf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = root + "/link.psf";
    fs::create_symlink(sealed, link);

    // The call's status, on a thread a blocked open cannot keep.
    const auto statusOf = [&](std::function<int()> call) {
        // The future's destructor waits for the thread, so a call stuck in open would hang the
        // test unless it is released below.
        auto done = std::async(std::launch::async, std::move(call));
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked on the FIFO";
            // A writer that comes and goes lets the blocked open return.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
        return done.get();
    };
    for (const std::string& path : {fifo, link}) {
        SCOPED_TRACE(path);
        std::string copy;
        EXPECT_EQ(statusOf([&] {
                      int status = Sealwright::Ok;
                      copy = Sealwright::decryptFile(path, status);
                      return status;
                  }),
                  Sealwright::ReadFailed);
        EXPECT_TRUE(copy.empty());
        if (!copy.empty()) fs::remove(copy);
        EXPECT_EQ(statusOf([&] { return Sealwright::encryptFile(path); }), Sealwright::ReadFailed);
    }
    // Sealing through the link would have replaced it or sealed its target a second time; the
    // target keeps 100 + 44 = 144 bytes.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(sealed).size(), 144u);
}

TEST_F(SealwrightTest, AKeyFileOthersCanReadIsRefused)
{
    const std::string path = root + "/k.psf";
    writeBytes(path, "abc");
    ASSERT_EQ(Sealwright::encryptFile(path), Sealwright::Ok);
    ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0);
    // Plaintext again, so the check below can tell that the refused call did not touch it.
    writeBytes(path, "abc");
    EXPECT_EQ(Sealwright::encryptFile(path), Sealwright::KeyFileInsecure);
    EXPECT_EQ(readBytes(path), "abc");  // left as it was

    // A link in place of the key file is refused as well.
    ASSERT_EQ(::chmod(keyFile.c_str(), 0600), 0);
    // With the mode back at 0600, the link is the only reason left to refuse the key.
    const std::string link = root + "/link.key";
    fs::create_symlink(keyFile, link);
    Sealwright::setKeyFilePath(link);
    EXPECT_EQ(Sealwright::encryptFile(path), Sealwright::KeyFileInsecure);
}

TEST_F(SealwrightTest, NoKeyLocationGivesAStatus)
{
    Sealwright::setKeyFilePath({});
    const char* saved[3] = {std::getenv("APPDATA"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME")};
    // Copied because changing the environment may invalidate the pointers from getenv; from here
    // on saved only tells unset variables from empty ones.
    const std::string copies[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    ::unsetenv("APPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(Sealwright::keyFilePath(), "");
    writeBytes(root + "/k", "abc");
    EXPECT_EQ(Sealwright::encryptFile(root + "/k"), Sealwright::NoKey);
    const char* names[3] = {"APPDATA", "XDG_DATA_HOME", "HOME"};
    for (int i = 0; i < 3; ++i)
        if (saved[i]) ::setenv(names[i], copies[i].c_str(), 1);
}

}  // namespace
