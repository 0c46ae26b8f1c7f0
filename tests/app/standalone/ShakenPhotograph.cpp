/*
 * Cuts the centre out of a sample photograph as the sharp reference and shakes a copy of it.
 */
#include "ShakenPhotograph.h"

Shaken shakenPhotograph()
{
    const Photo photo = loadPhoto("retina.png");
    Shaken s;
    s.sharp = Photo{256, 192, 3, std::vector<double>(256 * 192 * 3)};
    const std::size_t left = (photo.width - 256) / 2, top = (photo.height - 192) / 2;
    for (std::size_t y = 0; y < 192; ++y)
        for (std::size_t x = 0; x < 256; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                s.sharp.at(x, y, c) = photo.at(left + x, top + y, photo.channels == 3 ? c : 0);
    s.blurred = shakenInLinearLight(s.sharp, 11, 0.01, 11);
    return s;
}
