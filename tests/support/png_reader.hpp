// Reads back the PNG files the engine writes (8-bit RGB/RGBA, unfiltered, stored deflate blocks).
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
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

inline bool readPng(const std::string& path, Image& out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < 8 || f[1] != 'P' || f[2] != 'N' || f[3] != 'G') return false;
    auto be32 = [&](size_t i) {
        return uint32_t(f[i]) << 24 | uint32_t(f[i + 1]) << 16 | uint32_t(f[i + 2]) << 8 | uint32_t(f[i + 3]);
    };
    std::vector<uint8_t> z;
    for (size_t i = 8; i + 12 <= f.size();) {
        const uint32_t len = be32(i);
        const std::string type(f.begin() + long(i + 4), f.begin() + long(i + 8));
        if (i + 12 + len > f.size()) return false;
        if (type == "IHDR") {
            out.width = int(be32(i + 8));
            out.height = int(be32(i + 12));
            if (f[i + 16] != 8) return false;
            out.channels = f[i + 17] == 6 ? 4 : f[i + 17] == 2 ? 3 : 0;
        } else if (type == "IDAT") {
            z.insert(z.end(), f.begin() + long(i + 8), f.begin() + long(i + 8 + len));
        }
        i += 12 + len;
    }
    if (out.channels == 0 || z.size() < 2) return false;
    std::vector<uint8_t> raw;
    size_t p = 2;
    for (;;) {
        if (p + 5 > z.size()) return false;
        const uint8_t header = z[p];
        if ((header & 6) != 0) return false;  // compressed blocks are not ours
        const size_t n = size_t(z[p + 1]) | size_t(z[p + 2]) << 8;
        p += 5;
        if (p + n > z.size()) return false;
        raw.insert(raw.end(), z.begin() + long(p), z.begin() + long(p + n));
        p += n;
        if (header & 1) break;
    }
    const size_t stride = size_t(out.width) * size_t(out.channels);
    if (raw.size() != (stride + 1) * size_t(out.height)) return false;
    out.pixels.clear();
    for (int y = 0; y < out.height; ++y) {
        if (raw[size_t(y) * (stride + 1)] != 0) return false;
        const auto row = raw.begin() + long(size_t(y) * (stride + 1) + 1);
        out.pixels.insert(out.pixels.end(), row, row + long(stride));
    }
    return true;
}

}  // namespace rendertest
