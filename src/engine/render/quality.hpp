// Render quality tiers, the first guess from the GL driver's name, and the governor that lowers the
// tier when frames keep arriving late. No GL here, so the choice is testable on its own.
#pragma once
#include <optional>
#include <string_view>

namespace engine::render {

// Low: no multisampling, a small shadow map, edges smoothed in a cheap post pass. Medium: the same
// with a larger, softer shadow map. High: 4x multisampling and a large shadow map with wide filtering.
enum class Quality { Auto, Low, Medium, High };

std::string_view qualityName(Quality q);
std::optional<Quality> parseQuality(std::string_view name);
// The tier to start at for a GL renderer string: software rasterisers start low, virtual GPUs medium.
Quality qualityForRenderer(std::string_view glRenderer);

// Watches how long frames take and drops one tier after a run of slow ones. It only ever drops, so it
// cannot oscillate; a forced tier never changes.
class QualityGovernor {
public:
    // `budgetSeconds` is the frame time to hold (1/60 s at 60 frames per second).
    QualityGovernor(Quality start, bool adaptive, double budgetSeconds);

    // One frame's busy time (work and presentation, not the wait for the next frame). True when the
    // tier just changed.
    bool addFrame(double busySeconds);
    Quality tier() const { return tier_; }

    // Frames ignored after start and after a change (shader compiles, targets made anew).
    static constexpr int SettleFrames = 30;
    // A run is judged over this many frames; this many of them slow means the tier is too costly.
    static constexpr int Window = 60;
    static constexpr int SlowInWindow = 40;

private:
    Quality tier_;
    bool adaptive_;
    double slowAbove_;
    int settle_ = SettleFrames;
    int seen_ = 0, slow_ = 0;
};

}  // namespace engine::render
