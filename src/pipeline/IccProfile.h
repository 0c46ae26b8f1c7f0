#pragma once
// Tests on embedded ICC profiles that decide whether an image must be
// converted to sRGB and with which of the two working profiles. No state;
// any thread.

#include <QByteArray>

// True when the bytes form a valid RGB profile with the D50 illuminant, a
// perceptual or media-relative intent and a description (in any of its
// languages) containing "sRGB IEC61966-2". Never reads past size bytes.
bool isSRGBProfile(const char* bytes, int size);
bool isSRGBProfile(const QByteArray& profile);

// The major version of the header (byte 8 as two decimal digits); logs the
// whole version. A profile shorter than its 128-byte header gives 0.
int iccProfileVersion(const QByteArray& profile);
