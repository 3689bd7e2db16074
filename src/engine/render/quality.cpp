// Tier names, the guess from the driver's name, and the drop-only governor.
#include "engine/render/quality.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace engine::render {

namespace {

// Renderer names become a starting tier by case-insensitive substring search, and the governor
// then lowers that tier if too many frames run over budget. It counts slow frames in back-to-back
// windows, skipping a settling period at the start and after each drop. Low is the floor.
bool containsNoCase(std::string_view text, std::string_view word) {
    // The cast matters because tolower is undefined for negative char values.
    auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

}  // namespace

std::string_view qualityName(Quality q) {
    switch (q) {
        case Quality::Auto:
            return "auto";
        case Quality::Low:
            return "low";
        case Quality::Medium:
            return "medium";
        case Quality::High:
            return "high";
    }
    return "auto";
}

std::optional<Quality> parseQuality(std::string_view name) {
    // Comparing against qualityName keeps both directions in step; the match is case-sensitive, so
    // "High" gives nullopt.
    for (Quality q : {Quality::Auto, Quality::Low, Quality::Medium, Quality::High})
        if (name == qualityName(q)) return q;
    return std::nullopt;
}

Quality qualityForRenderer(std::string_view glRenderer) {
    // Rasterising on the CPU: every pixel and every sample is paid for in core time.
    static constexpr std::array<std::string_view, 6> software = {"llvmpipe", "softpipe",    "swrast",
                                                                 "software", "swiftshader", "basic render"};
    // Paravirtual GPUs forward to a host GPU but pay for every call on the way.
    static constexpr std::array<std::string_view, 3> virtualGpu = {"virgl", "svga3d", "vmware"};
    // Software names are tested first, so a string holding both "llvmpipe" and "VMware" gets Low.
    for (std::string_view w : software)
        if (containsNoCase(glRenderer, w)) return Quality::Low;
    for (std::string_view w : virtualGpu)
        if (containsNoCase(glRenderer, w)) return Quality::Medium;
    return Quality::High;
}

// Auto becomes High, so tier_ holds a real tier. A frame counts as slow past 110% of the budget:
// about 18.3 ms for 16.7 ms.
QualityGovernor::QualityGovernor(Quality start, bool adaptive, double budgetSeconds)
    : tier_(start == Quality::Auto ? Quality::High : start),
      adaptive_(adaptive),
      slowAbove_(budgetSeconds * 1.1) {}

bool QualityGovernor::addFrame(double busySeconds) {
    if (!adaptive_ || tier_ == Quality::Low) return false;
    if (settle_ > 0) {
        --settle_;
        return false;
    }
    ++seen_;
    if (busySeconds > slowAbove_) ++slow_;
    if (seen_ < Window) return false;
    const bool drop = slow_ >= SlowInWindow;
    // Both counts restart whatever the verdict, so 39 slow frames in one window carry nothing into
    // the next.
    seen_ = slow_ = 0;
    if (!drop) return false;
    tier_ = tier_ == Quality::High ? Quality::Medium : Quality::Low;
    // The next drop is therefore at least 30 + 60 = 90 frames away.
    settle_ = SettleFrames;
    return true;
}

}  // namespace engine::render
