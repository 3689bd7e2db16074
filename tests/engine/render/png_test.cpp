// PNG files written by the engine read back pixel for pixel through libpng, which checks every CRC.
#include "engine/render/png.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/png_reader.hpp"

namespace {

TEST(Png, WrittenImagesReadBackExactly) {
    struct Case {
        int w, h, channels;
    } cases[] = {{1, 1, 3}, {7, 5, 4}, {300, 260, 3}};  // the last spans several stored blocks
    for (const Case& c : cases) {
        std::vector<uint8_t> px(size_t(c.w) * size_t(c.h) * size_t(c.channels));
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7 + i / 3);
        const std::string path = ::testing::TempDir() + "/png_test.png";
        ASSERT_TRUE(engine::render::writePng(path, c.w, c.h, c.channels, px.data()));
        rendertest::Image img;
        ASSERT_TRUE(rendertest::readPng(path, img)) << c.w << "x" << c.h;
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        EXPECT_EQ(img.channels, c.channels);
        EXPECT_EQ(img.pixels, px);
        std::filesystem::remove(path);
    }
}

// The reader is only worth its pass if it would notice a wrong checksum in what we write.
TEST(Png, AFileWithADamagedChecksumDoesNotReadBack) {
    std::vector<uint8_t> px(size_t(16) * 16 * 3, 200);
    const std::string path = ::testing::TempDir() + "/png_crc_test.png";
    ASSERT_TRUE(engine::render::writePng(path, 16, 16, 3, px.data()));
    std::vector<char> file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(file.size(), 33u);
    file[29] = char(file[29] ^ 0x01);  // a byte of the header chunk's CRC
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), std::streamsize(file.size()));
    rendertest::Image img;
    EXPECT_FALSE(rendertest::readPng(path, img));
    std::filesystem::remove(path);
}

TEST(Png, RefusesBadInputAndUnwritablePaths) {
    const uint8_t px[3] = {1, 2, 3};
    EXPECT_FALSE(engine::render::writePng(::testing::TempDir() + "/x.png", 0, 1, 3, px));
    EXPECT_FALSE(engine::render::writePng(::testing::TempDir() + "/x.png", 1, 1, 2, px));
    EXPECT_FALSE(engine::render::writePng("/nonexistent-dir/x.png", 1, 1, 3, px));
}

TEST(Png, ScreenshotLikeImagesAreCompressed) {
    // A sky gradient with flat panels, as a 540 x 960 frame looks: stored raw it takes 1.5 MB.
    const int w = 540, h = 960;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 3];
            const bool panel = x > 100 && x < 440 && y > 300 && y < 600;
            p[0] = panel ? 255 : uint8_t(140 + y / 12);
            p[1] = panel ? 255 : uint8_t(200 + y / 24);
            p[2] = panel ? 255 : 245;
        }
    const std::vector<uint8_t> file = engine::render::encodePng(w, h, 3, px.data());
    ASSERT_FALSE(file.empty());
    EXPECT_LT(file.size(), px.size() / 10);
    const std::string path = ::testing::TempDir() + "/png_compressed.png";
    ASSERT_TRUE(engine::render::writePng(path, w, h, 3, px.data()));
    rendertest::Image img;
    ASSERT_TRUE(rendertest::readPng(path, img));
    EXPECT_EQ(img.pixels, px);
    std::filesystem::remove(path);
}

}  // namespace
