/*
 * Runs coroutines in step with the frame clock. An awaiter writes into the promise what the
 * routine waits for, start() runs a routine to its first suspension and stores it in items_, and
 * resume() tests the recorded condition on each pass. The list owns its handles, so dropping an
 * entry goes together with destroying its coroutine frame.
 */
#include "engine/routine/routine.hpp"

#include "engine/scene/component.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/time/clock.hpp"

namespace engine {

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = Routine::promise_type::Wait::Frame;
    // resume() needs a strictly greater count, so a wait begun in frame 10 ends in frame 11 at the
    // earliest.
    p.frame = clock().frameCount;
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = Routine::promise_type::Wait::Seconds;
    p.until = clock().time + seconds;
}

void Component::startRoutine(Routine routine) {
    routines().start(gameObject().handle(), std::move(routine));
}

Routines::~Routines() {
    for (auto& i : items_) i.handle.destroy();
}

void Routines::start(ObjectHandle owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return;
    try {
        h.resume();
    } catch (...) {
        h.destroy();
        throw;
    }
    if (h.done())
        h.destroy();
    else
        items_.push_back({owner, h});
}

void Routines::resume() {
    const Clock& c = clock();
    // Resuming may start new routines; they join after this pass.
    scratch_.clear();
    // Walks a separate vector, since start() appending to items_ during the loop could reallocate
    // it.
    scratch_.swap(items_);
    for (auto& it : scratch_) {
        if (!it.owner.alive()) {
            it.handle.destroy();
            continue;
        }
        auto& p = it.handle.promise();
        const bool ready =
            p.wait == Routine::promise_type::Wait::Frame ? c.frameCount > p.frame : c.time >= p.until;
        if (ready) {
            try {
                it.handle.resume();
            } catch (...) {
                // After unhandled_exception() rethrows, the coroutine counts as finally suspended:
                // it can be destroyed but not resumed.
                it.handle.destroy();
                // Keep the routines not yet visited in this pass.
                for (auto* rest = &it + 1; rest != scratch_.data() + scratch_.size(); ++rest)
                    items_.push_back(*rest);
                scratch_.clear();
                throw;
            }
            if (it.handle.done()) {
                it.handle.destroy();
                continue;
            }
        }
        items_.push_back(it);
    }
    scratch_.clear();
}

void Routines::prune() {
    std::erase_if(items_, [](Item& it) {
        if (it.owner.alive()) return false;
        it.handle.destroy();
        return true;
    });
}

}  // namespace engine
