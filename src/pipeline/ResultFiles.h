#pragma once
// Where single-image results wait until they are saved, and how a finished
// result takes its place. GUI thread.

#include <QString>

// A folder of this process only (mode 0700) under the system's temporary
// folder, made on first use and removed at exit; no separator at the end.
// Another user cannot plant a file in it, and two running programs never
// write the same temporary result. Throws UIStatus "Could not create '%1'
// folder." when it cannot be made.
QString privateTemporaryFolder();

// Copies source into a new file in target's folder and renames that over
// target, so target is replaced only by a complete copy and works across
// file systems. On failure target is as it was, no new file is left beside
// it and source stays. Source is never removed here.
bool replaceWithCopy(const QString& source, const QString& target);
