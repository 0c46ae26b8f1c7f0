#pragma once
// Authenticated encryption of files at rest (XSalsa20-Poly1305 through
// libsodium's secretbox) under a random per-user key. The key is made on first
// use in a file only its owner may read; it never leaves this layer.
//
// Thread-safe: the key file creation and the private copy folder are guarded.

#include <string>

namespace Sealwright {

enum Result : int {
    Ok = 0,
    InitFailed = 1,       // libsodium could not start
    NoKey = 2,            // no key file path, or the key file cannot be made or read
    KeyFileInsecure = 3,  // the key file is not a private regular file of this user
    ReadFailed = 4,       // the file is missing, unreadable or too large
    WriteFailed = 5,      // the sealed file or the copy could not be written
    NotSealed = 6,        // too short, or no sealed-file header
    Forged = 7,           // authentication failed: wrong key, altered or cut file
};

// Where the per-user key lives. Empty (the default) means
// userDataBase() + "Velkaro+/Keys/sealwright.key".
void setKeyFilePath(const std::string& path);
std::string keyFilePath();

// Encrypts the file at path in place: the sealed form replaces it by rename,
// so the old plaintext stays whole until the new file is complete.
int encryptFile(const std::string& path);

// Writes the plaintext of the sealed file at path to a new file in this
// process's private 0700 temporary folder and returns that copy's path; the
// caller deletes it after reading. On failure status is not Ok, nothing is
// written and the returned path is empty.
std::string decryptFile(const std::string& path, int& status);

// The private folder the copies go to ("" until the first copy).
std::string copyFolder();

// Short English text of a Result, for logs.
const char* resultText(int status);

}  // namespace Sealwright
