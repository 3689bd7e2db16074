// PNG writing (libpng, compressed).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine::render {

// Rows from the top, `channels` 3 (RGB) or 4 (RGBA) bytes per pixel. False when the file cannot be written.
bool writePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels);
// The encoded file in memory; empty for bad input.
std::vector<uint8_t> encodePng(int width, int height, int channels, const uint8_t* pixels);

}  // namespace engine::render
