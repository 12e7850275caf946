#pragma once
// A picture file read back pixel by pixel: what the program's screenshot runs wrote.
#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "stb_image.h"

namespace kestrin::test_support {

// One pixel as red, green, blue, alpha.
using Colour = std::array<int, 4>;

// A decoded image, RGBA row by row; empty when the file could not be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    // Outside the picture (or of an empty one, when a run wrote none): transparent black, so a
    // test fails on its colours rather than reading beyond the pixels.
    Colour at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
        const unsigned char* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // How many pixels in [x0, x1) × [y0, y1), as far as it lies in the picture, have exactly `colour`.
    int count(Colour colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) n += at(x, y) == colour;
        return n;
    }
};

// The image file at `path` as RGBA.
inline Picture load_picture(const std::filesystem::path& path) {
    Picture pic;
    int n = 0;
    if (unsigned char* px = stbi_load(path.c_str(), &pic.width, &pic.height, &n, 4)) {
        pic.rgba.assign(px, px + static_cast<size_t>(pic.width) * pic.height * 4);
        stbi_image_free(px);
    }
    return pic;
}

}  // namespace kestrin::test_support
