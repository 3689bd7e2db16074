// Reading RIFF/WAVE files into mono clips.
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/audio/audio.hpp"
#include "engine/log/log.hpp"

namespace engine {
namespace {

// Turns the bytes of a RIFF/WAVE file into a mono float clip. loadWav reads the whole file into
// memory and parse walks its chunks: the format chunk has to come first, since it sets how
// sampleAt decodes the data chunk. A failure travels up as a text, which loadWav logs before it
// returns an empty clip.
constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;

uint16_t u16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float sampleAt(const uint8_t* p, uint16_t format, uint16_t bits) {
    if (format == kFloat) {
        float f;
        std::memcpy(&f, p, sizeof f);  // the file is little-endian, as is every host we build for
        return f;
    }
    // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 about 0.992.
    if (bits == 8) return (float(p[0]) - 128.0f) / 128.0f;
    // The cast to int16_t brings back the sign: bytes 00 80 read as 0x8000, become -32768 and give
    // -1.
    return float(int16_t(u16(p))) / 32768.0f;
}

// Fills the clip or returns why it cannot.
const char* parse(const std::vector<uint8_t>& file, AudioClip& clip) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return "not a RIFF/WAVE file";
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    size_t at = 12;
    // A whole chunk header must fit, which also keeps body within the file, so the subtraction for
    // size cannot wrap.
    while (at + 8 <= file.size()) {
        const uint8_t* chunk = file.data() + at;
        const size_t body = at + 8;
        // Writers that stream may leave the size unset; take what the file holds.
        const size_t size = std::min<size_t>(u32(chunk + 4), file.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return "format chunk too short";
            const uint8_t* f = file.data() + body;
            format = u16(f);
            channels = u16(f + 2);
            rate = u32(f + 4);
            bits = u16(f + 14);
            if (format == kExtensible) {
                if (size < 40) return "extensible format chunk too short";
                format = u16(f + 24);  // the sub-format's leading bytes carry the plain format tag
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return "data before the format chunk";
            const bool supported =
                (format == kPcm && (bits == 8 || bits == 16)) || (format == kFloat && bits == 32);
            if (!supported) return "unsupported sample format (8/16-bit PCM or 32-bit float)";
            // Zero channels would make frame zero and the division below invalid; the upper limit
            // keeps rate within int.
            if (channels == 0 || rate == 0 || rate > 1000000) return "bad channel count or sample rate";
            const size_t bytes = bits / 8;
            const size_t frame = bytes * channels;
            // Rounds down, so a cut-off last frame is dropped: 10 bytes of 16-bit stereo, at 4
            // bytes a frame, give 2 frames.
            const size_t frames = size / frame;
            clip.sampleRate = int(rate);
            clip.samples.resize(frames);
            const uint8_t* p = file.data() + body;
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0.0f;
                for (size_t c = 0; c < channels; ++c)
                    sum += sampleAt(p + i * frame + c * bytes, format, bits);
                // The mean, not the sum, keeps the mix in the range of its channels: 0.5 and -0.25
                // give 0.125.
                clip.samples[i] = sum / float(channels);
            }
            return nullptr;
        }
        // A 5-byte chunk at 12 has its body at 20 and the next header at 26, not 25.
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return haveFormat ? "no data chunk" : "no format chunk";
}

}  // namespace

AudioClip AudioClip::loadWav(const std::string& path) {
    AudioClip clip;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::error("audio: cannot open {}", path);
        return clip;
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (const char* why = parse(file, clip)) {
        log::error("audio: cannot read {}: {}", path, why);
        return AudioClip{};
    }
    return clip;
}

}  // namespace engine
