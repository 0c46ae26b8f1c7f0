#include "photoshop/host/PictureFiles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace testhost {

namespace {

int readNumber(std::istream& in)
{
    int c = in.get();
    while (in && (std::isspace(c) || c == '#')) {
        if (c == '#')
            while (in && c != '\n') c = in.get();
        c = in.get();
    }
    if (!in || !std::isdigit(c)) throw std::runtime_error("not a PPM header");
    long value = 0;
    while (in && std::isdigit(c)) {
        value = value * 10 + (c - '0');
        if (value > 1000000) throw std::runtime_error("PPM number too large");
        c = in.get();
    }
    return static_cast<int>(value);
}

}  // namespace

Picture readPicture(const std::string& path, int hostMaxValue)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || in.get() != 'P' || in.get() != '6') throw std::runtime_error("not a binary PPM: " + path);
    Picture picture;
    picture.width = readNumber(in);
    picture.height = readNumber(in);
    const int fileMax = readNumber(in);
    if (picture.width <= 0 || picture.height <= 0 || fileMax <= 0 || fileMax > 65535)
        throw std::runtime_error("bad PPM header: " + path);
    picture.maxValue = hostMaxValue;
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height * 3;
    picture.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        int value = in.get();
        if (fileMax > 255) value = value * 256 + in.get();
        if (!in) throw std::runtime_error("short PPM: " + path);
        picture.samples[i] = static_cast<std::uint16_t>(
            fileMax == hostMaxValue ? value : std::lround(double(value) * hostMaxValue / fileMax));
    }
    return picture;
}

void writePicture(const std::string& path, const Picture& picture)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << '\n' << picture.maxValue << '\n';
    for (std::uint16_t value : picture.samples) {
        if (picture.maxValue > 255) out.put(static_cast<char>(value >> 8));
        out.put(static_cast<char>(value & 0xff));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string pictureDigest(const Picture& picture)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint16_t value : picture.samples)
        for (int shift : {0, 8}) {
            hash ^= (value >> shift) & 0xff;
            hash *= 1099511628211ull;
        }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace testhost
