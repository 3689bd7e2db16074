// Window tests' screenshots: written to screenshots/ of the build tree, read back, and measured.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>

#include "app/session.hpp"
#include "support/png_reader.hpp"

namespace oxtest {

// Share of pixels in a box (fractions of the image) close to a colour.
inline double share(const rendertest::Image& img, float x0, float y0, float x1, float y1, glm::vec3 rgb,
                    int tolerance) {
    int hits = 0, total = 0;
    for (int y = int(y0 * img.height); y < int(y1 * img.height); ++y)
        for (int x = int(x0 * img.width); x < int(x1 * img.width); ++x) {
            const uint8_t* p = img.at(x, y);
            ++total;
            hits += std::abs(p[0] - int(rgb.r)) <= tolerance && std::abs(p[1] - int(rgb.g)) <= tolerance &&
                    std::abs(p[2] - int(rgb.b)) <= tolerance;
        }
    return total ? double(hits) / total : 0.0;
}

inline rendertest::Image shoot(oxbrine::app::Session& s, const std::string& name) {
    std::filesystem::create_directories("screenshots");
    const std::string path = "screenshots/" + name + ".png";
    EXPECT_TRUE(s.engine().backend().screenshot(path)) << path;
    rendertest::Image img;
    EXPECT_TRUE(rendertest::readPng(path, img)) << path;
    return img;
}

}  // namespace oxtest
