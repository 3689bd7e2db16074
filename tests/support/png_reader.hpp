// Reads PNG files for tests with libpng, a decoder independent of the engine's writer: it checks the
// signature, every chunk's CRC, the zlib stream and its Adler-32, and undoes any filter.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rendertest {

struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const {
        return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
    }
};

// 8-bit RGB or RGBA files only, as the engine writes them; anything else, or any damage, is false.
inline bool readPng(const std::string& path, Image& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    const bool eightBit = (image.format & PNG_FORMAT_FLAG_LINEAR) == 0;
    const bool paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    if (!colour || !eightBit || paletted) {
        png_image_free(&image);
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    const bool clean = (image.warning_or_error & PNG_IMAGE_ERROR) == 0 && image.message[0] == '\0';
    out.width = int(image.width);
    out.height = int(image.height);
    out.channels = alpha ? 4 : 3;
    out.pixels = std::move(pixels);
    return clean;
}

}  // namespace rendertest
