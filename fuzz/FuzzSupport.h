#pragma once
// What the targets share: a private temporary folder of the process, removed
// at exit, that every user location points into, so no target writes anywhere
// else; and the Qt application object the Qt readers need.

#include <QString>

namespace fuzz {

// Makes the folder, points APPDATA, HOME, XDG_* and TMPDIR into it and makes
// the QCoreApplication. Call once, from LLVMFuzzerInitialize.
void setUp();
// The folder ("" before setUp).
QString scratch();
// Writes bytes to path whole; false when it cannot.
bool writeFile(const QString& path, const char* data, std::size_t size);
// Files directly in folder (hidden ones too).
int fileCount(const QString& folder);

}  // namespace fuzz
