#pragma once
// Binary PPM pictures in the host's own sample range, so a file written from
// the host's planes holds exactly its pixels: maxval 255 at 8 bits, 32768 (the
// host's white) at 16 bits. Reading scales any other maxval to that range.

#include <cstdint>
#include <string>
#include <vector>

namespace testhost {

struct Picture {
    int width = 0;
    int height = 0;
    int maxValue = 0;
    std::vector<std::uint16_t> samples;  // RGB, row by row
    std::uint16_t at(int row, int column, int channel) const
    {
        return samples[(static_cast<std::size_t>(row) * width + column) * 3 + channel];
    }
};

// Throws std::runtime_error on anything but a well-formed P6 file.
Picture readPicture(const std::string& path, int hostMaxValue);
void writePicture(const std::string& path, const Picture& picture);
// A digest of the samples (FNV-1a, 64 bits, as 16 hex digits).
std::string pictureDigest(const Picture& picture);

}  // namespace testhost
