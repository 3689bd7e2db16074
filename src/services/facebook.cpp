/*
 * Records in the engine context that Init() was called; IsInitialized() reads false until then,
 * and repeated calls change nothing.
 */
#include "services/facebook.hpp"

#include "engine/core/context.hpp"

namespace services {
namespace {
struct SocialState {
    bool initialized = false;
};
}  // namespace

void Facebook::Init() { engine::context().state<SocialState>().initialized = true; }
bool Facebook::IsInitialized() { return engine::context().state<SocialState>().initialized; }

}  // namespace services
