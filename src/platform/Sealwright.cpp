/*
 * Seals files under a per-user secret key and opens them again into private copies. Encryption and
 * decryption both start by loading the key from its file, which is created when missing; the key
 * is held for that call and not cached. stateMutex covers the key and folder steps, while the
 * caller's file is read, ciphered and written outside it. New content goes first to a temporary
 * file: the key is then linked and the sealed file renamed into place, whereas a decrypted copy
 * keeps its temporary name.
 */
#include "platform/Sealwright.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/UserPaths.h"

namespace Sealwright {

namespace {

// Sealed form: magic, nonce, then secretbox's MAC and ciphertext.
constexpr unsigned char kMagic[4] = {'V', 'S', 'W', 1};
// The magic takes 4 bytes and the nonce 24, so the MAC starts at byte 28; with its 16 bytes the
// smallest sealed file, that of an empty plaintext, has 44.
constexpr std::size_t kHeader = sizeof(kMagic) + crypto_secretbox_NONCEBYTES;
// Far above any kernel file the store writes (3 × 15 × 15 × 451 × 451 floats).
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 30;

// Guards keyPath, privateFolder and the creation of the key file.
std::mutex stateMutex;
std::string keyPath;
std::string privateFolder;

// The key, wiped when it goes out of scope.
struct Key {
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    // A plain memset on a dying object may be optimised away; sodium_memzero is not.
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

struct Fd {
    int fd = -1;
    explicit Fd(int fd) : fd(fd) {}
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor twice, the second time perhaps after its number was
    // reused.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p with 0700 for the levels it makes.
bool makeFolders(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = parentOf(folder);
    // The root is its own parent, which ends the recursion.
    if (parent != folder && !makeFolders(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// write may take fewer bytes than asked, so the loop advances by what was taken and repeats an
// interrupted call.
bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before size bytes came, for instance because it shrank after
        // its size was taken.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opened without blocking (a FIFO would wait for a writer) and without
// following a link; only a regular file is read.
int readFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) return ReadFailed;
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the file checked is the file read even if
    // the name changes meanwhile.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadFailed;
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) return ReadFailed;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    return readAll(file.fd, bytes.data(), bytes.size()) ? Ok : ReadFailed;
}

// A new 0600 file in folder from the pattern "<folder>/<stem>XXXXXX".
int makeTemporary(const std::string& folder, const std::string& stem, std::string& path)
{
    std::string pattern = folder + "/" + stem + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    // On failure path keeps its value; decryptFile relies on an empty one to know there is nothing
    // to delete.
    if (fd >= 0) path.assign(name.data());
    return fd;
}

// Any permission bit for group or others disqualifies the file: 0600 & 077 is 0, but 0640 & 077 is
// 040. A file of the wrong length counts as no key, and loadKey then returns without overwriting
// it.
int checkKeyFile(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return NoKey;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return KeyFileInsecure;
    if (st.st_size != static_cast<off_t>(crypto_secretbox_KEYBYTES)) return NoKey;
    return Ok;
}

std::string resolvedKeyPath()
{
    if (!keyPath.empty()) return keyPath;
    const std::string base = userDataBase();
    return base.empty() ? std::string() : base + "Velkaro+/Keys/sealwright.key";
}

// Reads the key, making it first when there is none. Under stateMutex.
int loadKey(Key& key)
{
    // A second start returns 1, so only a negative value is a failure.
    if (sodium_init() < 0) return InitFailed;
    const std::string path = resolvedKeyPath();
    if (path.empty()) return NoKey;
    // The first round reads the key or creates it; the second reads what is then in place and
    // gives up if the file is missing again.
    for (int round = 0; round < 2; ++round) {
        Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.fd >= 0) {
            if (const int status = checkKeyFile(file.fd); status != Ok) return status;
            return readAll(file.fd, key.bytes, sizeof key.bytes) ? Ok : NoKey;
        }
        if (errno == ELOOP) return KeyFileInsecure;
        if (errno != ENOENT || round > 0) return NoKey;

        // First use: write a complete key beside its final name, then link it
        // in, so no reader ever sees half a key and two makers agree on one.
        const std::string folder = parentOf(path);
        if (!makeFolders(folder)) return NoKey;
        std::string temporary;
        Fd fresh(makeTemporary(folder, ".sealwright-key.", temporary));
        if (fresh.fd < 0) return NoKey;
        Key made;
        randombytes_buf(made.bytes, sizeof made.bytes);
        const bool written = writeAll(fresh.fd, made.bytes, sizeof made.bytes) && ::fsync(fresh.fd) == 0;
        // link, unlike rename, refuses to replace an existing name, so a key another process has
        // already put there survives; EEXIST therefore counts as success.
        const bool linked = written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
        ::unlink(temporary.c_str());
        if (!linked) return NoKey;
        // Read back what is linked now: another maker may have won.
    }
    return NoKey;
}

// The process's private folder for decrypted copies. Under stateMutex.
std::string ensurePrivateFolder()
{
    struct stat st {};
    if (!privateFolder.empty() && ::lstat(privateFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return privateFolder;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkaro-sealwright-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return {};  // mode 0700
    const bool first = privateFolder.empty();
    privateFolder.assign(name.data());
    // Copies are deleted by their readers; the emptied folder goes at exit.
    if (first) std::atexit([] { ::rmdir(privateFolder.c_str()); });
    return privateFolder;
}

// The file name, cut so that a temporary name made from it stays legal.
std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // With two dots and six random letters, 200 becomes 208, below the usual limit of 255 bytes.
    return (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 200);
}

}  // namespace

void setKeyFilePath(const std::string& path)
{
    std::lock_guard lock(stateMutex);
    keyPath = path;
}

std::string keyFilePath()
{
    std::lock_guard lock(stateMutex);
    return resolvedKeyPath();
}

std::string copyFolder()
{
    std::lock_guard lock(stateMutex);
    return privateFolder;
}

int encryptFile(const std::string& path)
{
    Key key;
    {
        std::lock_guard lock(stateMutex);
        if (const int status = loadKey(key); status != Ok) return status;
    }
    std::vector<unsigned char> plain;
    if (const int status = readFile(path, plain); status != Ok) return status;

    std::vector<unsigned char> sealed(kHeader + crypto_secretbox_MACBYTES + plain.size());
    std::memcpy(sealed.data(), kMagic, sizeof kMagic);
    unsigned char* nonce = sealed.data() + sizeof kMagic;
    // A nonce must not repeat under one key; 24 random bytes make that negligible. It is stored
    // unencrypted because decryption needs it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + kHeader, plain.data(), plain.size(), nonce, key.bytes);

    std::string temporary;
    // Placed beside the target because rename replaces a file in one step only within a file
    // system.
    Fd out(makeTemporary(parentOf(path), "." + baseName(path) + ".", temporary));
    if (out.fd < 0) return WriteFailed;
    const bool written = writeAll(out.fd, sealed.data(), sealed.size()) && ::fsync(out.fd) == 0;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return WriteFailed;
    }
    return Ok;
}

std::string decryptFile(const std::string& path, int& status)
{
    Key key;
    std::string folder;
    {
        std::lock_guard lock(stateMutex);
        status = loadKey(key);
        if (status != Ok) return {};
        folder = ensurePrivateFolder();
    }
    std::vector<unsigned char> sealed;
    if ((status = readFile(path, sealed)) != Ok) return {};
    // The length test comes first: it keeps memcmp in bounds and the subtraction below from
    // wrapping around.
    if (sealed.size() < kHeader + crypto_secretbox_MACBYTES || std::memcmp(sealed.data(), kMagic, sizeof kMagic) != 0) {
        status = NotSealed;
        return {};
    }
    std::vector<unsigned char> plain(sealed.size() - kHeader - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), sealed.data() + kHeader, sealed.size() - kHeader,
                                   sealed.data() + sizeof kMagic, key.bytes) != 0) {
        status = Forged;
        return {};
    }
    // Tested only now, so an unreadable, unsealed or forged file is reported as such even when the
    // folder is missing.
    if (folder.empty()) {
        status = WriteFailed;
        return {};
    }
    std::string copy;
    Fd out(makeTemporary(folder, baseName(path) + ".", copy));
    if (out.fd < 0 || !writeAll(out.fd, plain.data(), plain.size())) {
        if (!copy.empty()) ::unlink(copy.c_str());
        status = WriteFailed;
        return {};
    }
    status = Ok;
    return copy;
}

// The texts are string literals, so the caller must not free them.
const char* resultText(int status)
{
    switch (status) {
    case Ok: return "ok";
    case InitFailed: return "crypto library failed to start";
    case NoKey: return "no key";
    case KeyFileInsecure: return "key file is not private";
    case ReadFailed: return "cannot read file";
    case WriteFailed: return "cannot write file";
    case NotSealed: return "not a sealed file";
    case Forged: return "authentication failed";
    default: return "unknown";
    }
}

}  // namespace Sealwright
