// Window tests' screenshots: written to screenshots/ of the build tree, read back with the test's own
// PNG reader, and measured by how much of a box is close to a colour.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>

#include "app/session.hpp"
#include "engine/platform/backend.hpp"
#include "support/png_reader.hpp"

namespace rendertest {

// Share of pixels in a box (fractions of the image) close to a colour.
inline double share(const Image& img, float x0, float y0, float x1, float y1, glm::vec3 rgb, int tolerance) {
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

inline Image shoot(engine::Backend& backend, const std::string& name) {
    std::filesystem::create_directories("screenshots");
    const std::string path = "screenshots/" + name + ".png";
    EXPECT_TRUE(backend.screenshot(path)) << path;
    Image img;
    EXPECT_TRUE(readPng(path, img)) << path;
    return img;
}

}  // namespace rendertest

namespace oxtest {

using rendertest::share;
// The session's last frame, written and read back.
inline rendertest::Image shoot(oxbrine::app::Session& s, const std::string& name) {
    return rendertest::shoot(s.engine().backend(), name);
}

}  // namespace oxtest
