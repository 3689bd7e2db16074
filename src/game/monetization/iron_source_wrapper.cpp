#include "game/monetization/iron_source_wrapper.hpp"

#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/game_object.hpp"

namespace Oxbrine::Wrappers {

void IronSourceWrapper::awake() {
    gameObject().setPersistent(true);
    engine::Registry::Set<IronSourceWrapper>(this);
    Init();
}

void IronSourceWrapper::Init() {
    if (initialised_) return;
    initialised_ = true;
}

bool IronSourceWrapper::HasRewarded() const { return false; }

engine::rx::Observable<bool> IronSourceWrapper::ShowRewarded(const std::string&) {
    return engine::rx::Observable<bool>::just(false);
}

void IronSourceWrapper::RequestInterstitial() {}

bool IronSourceWrapper::EnoughTimeHasPassed() const { return false; }

void IronSourceWrapper::ShowInterstitial() {}

void IronSourceWrapper::ShowBanner() {}

void IronSourceWrapper::HideBanner() {}

void IronSourceWrapper::load(const nlohmann::json& j, engine::LoadContext& ctx) { ctx.read(j, "NoAds", NoAds); }

}  // namespace Oxbrine::Wrappers
