/*
 * Numbers the frames and keeps the latest value of each input: pointer, keys, frame time, clock,
 * screen size and background flag. While recording, a value goes to the writer when it differs
 * from the one held, so a quiet frame adds few events. During playback, the events of a frame
 * overwrite the held values, which then stand until a later event changes them. The engine asks
 * inBackground() first, then frameDuration() moves to the new frame, and pollInput() works under
 * that frame's number.
 */
#include "app/tape_backend.hpp"

#include <cmath>
#include <cstring>

namespace oxbrine::app {

TapeBackend::TapeBackend(std::unique_ptr<engine::Backend> inner, TapeWriter& writer,
                         std::function<void(engine::Pointer&)> source)
    : inner_(std::move(inner)), writer_(&writer), source_(std::move(source)) {}

// The tape is kept by address, so it must outlive this backend. Its header gives the screen size
// until a Screen event replaces it.
TapeBackend::TapeBackend(std::unique_ptr<engine::Backend> inner, const Tape& tape)
    : inner_(std::move(inner)), tape_(&tape), screen_(tape.header.screen) {}

void TapeBackend::describe(TapeHeader& header) const {
    header.wallClock = !inner_->headless();
    header.screen = inner_->screenSize();
    header.dpi = inner_->dpi();
    header.safeArea = inner_->safeArea();
}

bool TapeBackend::same(const engine::Pointer& a, const engine::Pointer& b) {
    // Positions are compared bit by bit: 0.0 and -0.0 count as a change, while an unchanged NaN
    // does not.
    return a.held == b.held && a.down == b.down && a.up == b.up &&
           std::memcmp(&a.position, &b.position, sizeof a.position) == 0;
}

bool TapeBackend::same(const engine::Keyboard& a, const engine::Keyboard& b) {
    return a.left == b.left && a.right == b.right && a.pullMore == b.pullMore && a.pullLess == b.pullLess &&
           a.shoot == b.shoot && a.enter == b.enter && a.next == b.next && a.previous == b.previous &&
           a.back == b.back;
}

// The engine asks before the frame's clock step, so a replay looks ahead at the coming frame's events.
bool TapeBackend::inBackground() const {
    // The answer waits in asked_ because frame_ still names the previous frame; frameDuration()
    // writes it under the new number.
    if (!tape_) return asked_ = inner_->inBackground();
    bool background = background_;
    // Only peeks: next_ stays put so that frameDuration() can still play these events. With frame_
    // at 4, it reads the events of frame 5.
    for (size_t i = next_; i < tape_->events.size() && tape_->events[i].frame == frame_ + 1; ++i)
        if (tape_->events[i].kind == TapeEvent::Kind::Background) background = tape_->events[i].background;
    return background;
}

float TapeBackend::frameDuration() {
    ++frame_;
    const float measured = inner_->frameDuration();  // paces a window either way
    if (tape_) {
        // Needs events sorted by frame, since the loop stops at the first one belonging to another
        // frame.
        for (; next_ < tape_->events.size() && tape_->events[next_].frame == frame_; ++next_) {
            const TapeEvent& e = tape_->events[next_];
            switch (e.kind) {
                case TapeEvent::Kind::Pointer:
                    pointer_ = e.pointer;
                    break;
                case TapeEvent::Kind::FrameTime:
                    frameTime_ = e.frameTime;
                    break;
                case TapeEvent::Kind::Clock:
                    clockMs_ = e.clockMs;
                    break;
                case TapeEvent::Kind::Screen:
                    screen_ = e.screen;
                    break;
                case TapeEvent::Kind::Keys:
                    keys_ = e.keys;
                    break;
                case TapeEvent::Kind::Background:
                    background_ = e.background;
                    break;
                case TapeEvent::Kind::Settings:  // the remote settings follow these on their own
                case TapeEvent::Kind::End:
                    break;
            }
        }
        return frameTime_;
    }
    if (frame_ > 0) writer_->endFrame(frame_ - 1);
    if (asked_ != background_) {
        background_ = asked_;
        writer_->background(frame_, background_);
    }
    if (frame_ == 0 || std::memcmp(&measured, &frameTime_, sizeof measured) != 0) {
        frameTime_ = measured;
        writer_->frameTime(frame_, measured);
    }
    // Headless runs write no clock events, so clockSeconds() stays 0 in them. Otherwise 16.7 ms is
    // held as 16 and read as 0.016, in the recording and the replay alike.
    if (!inner_->headless()) {
        const auto ms = uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count());
        if (frame_ == 0 || ms != clockMs_) {
            clockMs_ = ms;
            writer_->clock(frame_, ms);
        }
    }
    const glm::vec2 size = inner_->screenSize();
    if (frame_ == 0 || size != screen_) {
        screen_ = size;
        writer_->screen(frame_, size);
    }
    return measured;
}

void TapeBackend::pollInput(engine::Pointer& pointer, bool& quit) {
    if (tape_) {
        // The inner poll still runs for quit; the keyboard is overwritten after it, so the tape's
        // keys win.
        engine::Pointer ignored = pointer;  // the real pointer and keys play no part in a replay
        inner_->pollInput(ignored, quit);
        pointer = pointer_;
        engine::keyboard() = keys_;
        return;
    }
    inner_->pollInput(pointer, quit);
    // Runs before the comparison below, so what the source does to the pointer is recorded too.
    if (source_) source_(pointer);
    if (const engine::Keyboard& k = engine::keyboard(); !same(k, keys_)) {
        keys_ = k;
        writer_->keys(frame_, k);
    }
    if (frame_ == 0 || !same(pointer, pointer_)) {
        pointer_ = pointer;
        writer_->pointer(frame_, pointer);
    }
}

glm::vec2 TapeBackend::screenSize() const {
    return tape_ ? screen_ : inner_->screenSize();
}

float TapeBackend::dpi() const {
    return tape_ ? tape_->header.dpi : inner_->dpi();
}

glm::vec4 TapeBackend::safeArea() const {
    return tape_ ? tape_->header.safeArea : inner_->safeArea();
}

}  // namespace oxbrine::app
