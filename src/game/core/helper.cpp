/*
 * Starts the services, opens the game scene and does small jobs for the rest of the game. The
 * analytics, UI and ad steps look for their object in the registry first, and create it from a
 * StaticData template only when it is absent, so StaticData has to be registered before they run.
 * Attribution works differently: InitializeTenjin only sends a request, and the callback creates
 * the service when the remote settings answer.
 */
#include "game/core/helper.hpp"

#include "engine/core/context.hpp"
#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/components.hpp"
#include "game/core/static_data.hpp"
#include "game/monetization/ad_helper.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/persistence/progress.hpp"
#include "game/ui/screens.hpp"
#include "services/analytics_service.hpp"
#include "services/attribution.hpp"
#include "services/remote_settings.hpp"
#include "services/social_sdk.hpp"

namespace Oxbrine {

namespace {
// The game's helper state: the one transform list the layer walk reuses, and whether the attribution
// service is waiting for remote settings.
struct HelperState {
    // clear() keeps the capacity, so later walks reuse this memory and the list grows only for
    // hierarchies of more than five objects.
    std::vector<engine::Transform*> sharedTransforms = [] {
        std::vector<engine::Transform*> v;
        v.reserve(5);
        return v;
    }();
    // Covers the time between request and answer, when the registry is still empty and a second
    // call would add another callback.
    bool fetchingInProgress = false;
};
HelperState& helperState() {
    return engine::context().state<HelperState>();
}

// Appends the parent before its children and never empties the list, so the caller has to clear it
// first.
void collect(engine::GameObject& go, std::vector<engine::Transform*>& out) {
    out.push_back(&go.transform());
    for (auto* c : go.children()) collect(*c, out);
}
}  // namespace

// The contents last only until the next walk clears the list, so do not keep them across calls.
std::vector<engine::Transform*>& Helper::SharedTransforms() {
    return helperState().sharedTransforms;
}

void Helper::SetLayerRecursively(engine::GameObject& go, int layerNumber) {
    if (go.layer == layerNumber) return;
    auto& list = SharedTransforms();
    list.clear();
    collect(go, list);
    for (auto* t : list) t->gameObject().layer = layerNumber;
}

// Each request gets an entity of its own, so two requests in one frame do not overwrite each
// other.
void Helper::ChangeState(ecs::World& world, State state) {
    world.get<ChangeStateEvent>(world.create()).NewState = state;
}

bool Helper::HasTouch() {
    engine::ui::EventSystem* es = engine::ui::EventSystem::active();
    return es && es->isPointerOverGameObject();
}

void Helper::FullInit() {
    services::SocialSdk::Init();
    InitializeTenjin();
    InitializeGameAnalytics();
    InitializeUi();
    InitializeIronSource();
}

void Helper::InitializeTenjin() {
    HelperState& state = helperState();
    if (state.fetchingInProgress || engine::Registry::Get<services::Attribution>()) return;
    // Set before the callback is registered, so an answer that comes at once still finds the flag
    // set and clears it.
    state.fetchingInProgress = true;
    // The callback captures nothing and looks everything up again when it runs, so it holds no
    // pointer from this call.
    services::RemoteSettings::OnUpdated([](bool, bool, int) {
        engine::log::info("Consent is required: {}",
                          services::RemoteSettings::GetBool("ConsentIsRequired", false) ? "True" : "False");
        helperState().fetchingInProgress = false;
        if (!engine::Registry::Get<services::Attribution>()) {
            const StaticData* data = engine::Registry::Get<StaticData>();
            // A malformed key leaves attribution off: said once, and no instance to register.
            const std::string key = data ? data->AttributionApiKey : std::string();
            if (auto* a = services::Attribution::GetInstance(key)) {
                a->Connect();
                engine::Registry::Set<services::Attribution>(a);
            }
        }
    });
    // Asked for last, when the callback is already in place to receive the answer.
    services::RemoteSettings::ForceUpdate();
}

void Helper::InitializeGameAnalytics() {
    if (engine::Registry::Get<services::AnalyticsService>()) return;
    const StaticData* data = engine::Registry::Get<StaticData>();
    if (!data || !data->GameAnalytics) return;
    engine::GameObject& go = data->GameAnalytics->instantiate();
    services::AnalyticsService::Initialize();
    engine::Registry::Set<services::AnalyticsService>(go.getInChildren<services::AnalyticsService>());
}

void Helper::InitializeIronSource() {
    if (engine::Registry::Get<Wrappers::IronSourceWrapper>()) return;
    const StaticData* data = engine::Registry::Get<StaticData>();
    if (!data || !data->IronSourceWrapper) return;
    engine::GameObject& go = data->IronSourceWrapper->instantiate();
    auto* wrapper = go.getInChildren<Wrappers::IronSourceWrapper>();
    // Registered before Init, so a registry lookup made during Init already finds the wrapper.
    engine::Registry::Set<Wrappers::IronSourceWrapper>(wrapper);
    if (wrapper) wrapper->Init();
}

UI* Helper::InitializeUi() {
    if (UI* ui = engine::Registry::Get<UI>()) return ui;
    const StaticData* data = engine::Registry::Get<StaticData>();
    if (!data || !data->UI) return nullptr;
    engine::GameObject& go = data->UI->instantiate();
    UI* ui = go.getInChildren<UI>();
    engine::Registry::Set<UI>(ui);
    return ui;
}

void Helper::LoadLevel(bool showInterstitial) {
    auto* ads = engine::Registry::Get<Wrappers::IronSourceWrapper>();
    if (showInterstitial && ads) AdHelper::ShowRewardedOrInterstitial(*ads, "OnLevelLoad");
    if (ads) ads->HideBanner();
    const StaticData* data = engine::Registry::Get<StaticData>();
    if (!data || data->Skins.empty()) return;
    const int count = int(data->Skins.size());
    // Wraps any stored number into the list, negative ones too: with 3 skins, 4 gives 1 and -1
    // gives 2.
    const int index = ((Progress::CurrentSkin() % count) + count) % count;
    engine::loadScene(data->Skins[size_t(index)].Scene);
}

}  // namespace Oxbrine
