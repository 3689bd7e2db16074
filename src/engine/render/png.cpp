// PNG encoding through libpng: adaptive row filters and zlib compression, errors turned into false.
#include "engine/render/png.hpp"

#include <png.h>

#include <cstdio>

namespace engine::render {

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives between setjmp and the calls.
bool encode(std::vector<uint8_t>& out, int width, int height, int channels, const uint8_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    auto write = [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
    };
    png_set_write_fn(png, &out, write, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screenshots are flat colours and gradients: zlib's default level takes them to a tenth or less
    // of their raw size in a few tens of milliseconds.
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    const size_t stride = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> encodePng(int width, int height, int channels, const uint8_t* pixels) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || !pixels) return out;
    out.reserve(size_t(width) * size_t(height));
    if (!encode(out, width, height, channels, pixels)) out.clear();
    return out;
}

bool writePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels) {
    const std::vector<uint8_t> data = encodePng(width, height, channels, pixels);
    if (data.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace engine::render
