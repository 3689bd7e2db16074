/*
 * Shows the player's skins as a grid of tiles and handles choosing one or drawing a new one after
 * a rewarded video. CheckButtons builds the tiles once from StaticData, and the Update methods
 * then bring them in line with the progress store at each opening. Both ways of getting a skin
 * store it as current and end in Helper::LoadLevel. The tiles' State and active flags are shared
 * working data: layout, the unlock button and the draw all read them.
 */
#include "game/ui/skin_screen.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/registry/registry.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/content.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/persistence/progress.hpp"
#include "services/remote_settings.hpp"

namespace Oxbrine {

namespace {

constexpr int kColumns = 3;
constexpr float kTileWidth = 150.0f;
constexpr float kTileHeight = 170.0f;
constexpr float kGap = 16.0f;

bool received(int index) {
    const std::vector<int>& skins = Progress::Skins().ReceivedSkins;
    return std::find(skins.begin(), skins.end(), index) != skins.end();
}

bool showReleaseContent() {
    return services::RemoteSettings::GetBool("ShowReleaseContent", false);
}

}  // namespace

void SkinScreen::awake() {
    if (auto* b = BackButton.get()) _backListener = b->addListener([this] { OnBackClick(); });
    if (auto* b = UnlockButton.get()) _unlockListener = b->addListener([this] { OnUnlockButtonClick(); });
}

void SkinScreen::onDestroy() {
    if (auto* b = BackButton.get()) b->removeListener(_backListener);
    if (auto* b = UnlockButton.get()) b->removeListener(_unlockListener);
}

// Hiding only needs the preview switched off. Showing runs in a fixed order: CheckButtons comes
// first because the other steps walk its tiles, and UpdateUnlockButtonState comes last because it
// reads the states and visibility that UpdateButtonStates has just set.
void SkinScreen::Show(bool state) {
    Screen::Show(state);
    RuntimeData* rt = engine::Registry::Get<RuntimeData>();
    engine::GameObject* preview = rt ? rt->Preview.get() : nullptr;
    if (!state) {
        if (preview) preview->setActive(false);
        return;
    }
    services::RemoteSettings::ForceUpdate();
    if (preview) {
        preview->setActive(true);
        // The preview takes the place of the cube waiting to be launched, when there is one.
        if (CubeView* launch = rt->CurrentCube.get())
            preview->transform().setPosition(launch->transform().position());
        // The preview wears the current skin's first colour.
        if (rt->CurrentSkin && !rt->CurrentSkin->Colors.empty()) {
            _previewMeshes.clear();
            preview->getAllInChildren(_previewMeshes);
            for (engine::MeshRenderer* mesh : _previewMeshes) mesh->color = rt->CurrentSkin->Colors.front();
        }
    }
    CheckButtons();
    UpdateSelected();
    UpdateMoney();
    UpdateButtonStates();
    UpdateUnlockButtonState();
}

void SkinScreen::CheckButtons() {
    // Each opening lists the preview's meshes again; the list gets its room here, at the scene load.
    if (const RuntimeData* rt = engine::Registry::Get<RuntimeData>())
        if (const engine::GameObject* preview = rt->Preview.get()) {
            _previewMeshes.clear();
            preview->getAllInChildren(_previewMeshes);
        }
    // Tiles are made once; later calls stop here. If the data, template or root was missing, the
    // list is still empty and the next call tries again.
    if (!_buttons.empty()) return;
    const StaticData* data = engine::Registry::Get<StaticData>();
    engine::ui::RectTransform* root = Root.get();
    if (!data || !ButtonTemplate || !root) return;
    _buttons.reserve(data->Skins.size());
    for (size_t i = 0; i < data->Skins.size(); ++i) {
        const SkinInfo& skin = data->Skins[i];
        engine::GameObject& tile = ButtonTemplate->instantiate(&root->gameObject());
        SkinButton* button = tile.getInChildren<SkinButton>();
        if (!button) continue;
        // The tile keeps a plain pointer into StaticData::Skins, so that list must not grow or be
        // replaced while tiles exist.
        button->Skin = &skin;
        button->Index = int(i);
        for (auto& icon : button->Icon)
            if (auto* image = icon.get()) image->sprite = skin.Icon;
        // The callback holds a plain screen pointer; SkinButton::onDestroy clears it.
        button->Clicked = [this](SkinButton& b) { OnSkinClicked(b); };
        button->SetState(received(int(i)) ? ButtonState::Unlocked : ButtonState::Locked);
        _buttons.emplace_back(button);
    }
}

void SkinScreen::UpdateSelected() {
    const int current = Progress::CurrentSkin();
    for (auto& ref : _buttons)
        if (SkinButton* b = ref.get()) b->SetSelected(current == b->Index);
}

void SkinScreen::UpdateMoney() {
    if (auto* amount = Amount.get()) amount->text = fmt::format("<sprite=0>{0}", Progress::Money());
}

void SkinScreen::UpdateButtonStates() {
    const bool release = showReleaseContent();
    for (auto& ref : _buttons) {
        SkinButton* b = ref.get();
        if (!b) continue;
        b->SetState(received(b->Index) ? ButtonState::Unlocked : ButtonState::Locked);
        // Release-only skins are hidden while the remote switch ShowReleaseContent is off, which
        // is also its default. LayOut runs after this loop so that hidden tiles leave no gaps.
        if (b->Skin && b->Skin->ReleaseOnly && !release) b->gameObject().setActive(false);
    }
    LayOut();
}

void SkinScreen::UpdateUnlockButtonState() {
    const StaticData* data = engine::Registry::Get<StaticData>();
    if (auto* price = Price.get())
        price->text = fmt::format("<sprite=0>{0}", data ? data->UnlockPrice : StaticData{}.UnlockPrice);
    bool anyLocked = false;
    // Hidden tiles do not count, so a release-only skin that is locked but not shown does not keep
    // the unlock button on screen.
    for (auto& ref : _buttons)
        if (const SkinButton* b = ref.get())
            anyLocked = anyLocked || (b->State == ButtonState::Locked && b->gameObject().activeSelf());
    if (auto* unlock = UnlockButton.get()) unlock->gameObject().setActive(anyLocked);
}

void SkinScreen::LayOut() {
    int slot = 0;
    for (auto& ref : _buttons) {
        SkinButton* b = ref.get();
        if (!b || !b->gameObject().activeSelf()) continue;
        // Slots count visible tiles, not skin indices. The row is centred on the middle column:
        // with a step of 150 + 16 = 166 the columns sit at -166, 0 and 166, and rows are 170 + 16
        // = 186 apart. Slot 4 is column 1 of row 1, at (0, 186).
        if (auto* rect = b->gameObject().get<engine::ui::RectTransform>()) {
            const int column = slot % kColumns, row = slot / kColumns;
            rect->anchorMin = rect->anchorMax = {0.5f, 0.0f};
            rect->pivot = {0.5f, 0.0f};
            rect->size = {kTileWidth, kTileHeight};
            rect->position = {(float(column) - float(kColumns - 1) * 0.5f) * (kTileWidth + kGap),
                              float(row) * (kTileHeight + kGap)};
        }
        ++slot;
    }
}

void SkinScreen::OnSkinClicked(SkinButton& button) {
    // Presses on a locked tile or on the skin already worn do nothing, which avoids a needless
    // reload.
    if (button.State != ButtonState::Unlocked || button.IsSelected()) return;
    Progress::SetCurrentSkin(button.Index);
    UpdateSelected();
    Helper::LoadLevel(false);
}

void SkinScreen::OnBackClick() {
    Show(false);
}

// Returns false without doing anything when the screen is already hidden, and true when this call
// closed it.
bool SkinScreen::Back() {
    if (!gameObject().activeSelf()) return false;
    OnBackClick();
    return true;
}

void SkinScreen::OnUnlockButtonClick() {
    auto* ads = engine::Registry::Get<Wrappers::IronSourceWrapper>();
    if (!ads) return;
    // The video's answer can arrive after the screen is gone, so the callback holds a Ref and
    // looks the screen up again instead of capturing this.
    engine::Ref<SkinScreen> self(this);
    ads->ShowRewarded("UnlockSkin").subscribe([self](const bool& rewarded) {
        SkinScreen* screen = self.get();
        if (rewarded && screen) engine::routines().start(screen->gameObject().handle(), screen->GrantSkin());
    });
}

// The result replaces whatever candidates held. Tiles must not be null. With tiles 0 to 3 and
// received skins 0 and 2, candidates becomes 1 and 3 and the result is true.
bool SkinScreen::GetFree(const std::vector<SkinButton*>& tiles, const std::vector<int>& receivedSkins,
                         std::vector<int>& candidates) {
    candidates.clear();
    for (const SkinButton* tile : tiles)
        if (std::find(receivedSkins.begin(), receivedSkins.end(), tile->Index) == receivedSkins.end())
            candidates.push_back(tile->Index);
    return !candidates.empty();
}

engine::Routine SkinScreen::GrantSkin() {
    const StaticData* data = engine::Registry::Get<StaticData>();
    // The punches take a while, so the button is blocked until the end; another press meanwhile
    // could start a second video and a second draw.
    if (auto* unlock = UnlockButton.get()) unlock->interactable = false;
    const bool release = showReleaseContent();
    co_await engine::nextFrame();

    // These plain pointers are used up to GetFree, with no wait in between. The punch loop below
    // does wait, so it resolves each tile from its Ref again.
    std::vector<SkinButton*> visible;
    for (auto& ref : _buttons)
        if (SkinButton* b = ref.get(); b && b->gameObject().activeSelf()) visible.push_back(b);
    std::vector<int> candidates;
    GetFree(visible, Progress::Skins().ReceivedSkins, candidates);
    if (!release && data)
        for (size_t i = candidates.size(); i-- > 0;)
            if (data->Skins[size_t(candidates[i])].ReleaseOnly)
                candidates.erase(candidates.begin() + long(i));
    if (!candidates.empty()) {
        const int drawn = Helper::Random(candidates);
        // The drawn value is a skin index, not a position in candidates, and the run starts at
        // tile 0 and passes received tiles too. Drawing 3 punches tiles 0, 1, 2 and 3, which takes
        // about 0.8 s at the default 0.2 s each. The skin is stored after the last punch.
        for (int i = 0; i <= drawn && size_t(i) < _buttons.size(); ++i) {
            SkinButton* tile = _buttons[size_t(i)].get();
            co_await engine::seconds(tile ? tile->DoPunch() : 0.0f);
        }
        Progress::SetCurrentSkin(drawn);
        Progress::Skins().Add(drawn);
    }
    // Reached with or without a drawn skin: when no candidate was left, the button is still
    // released and the level still reloads.
    co_await engine::nextFrame();

    if (auto* unlock = UnlockButton.get()) unlock->interactable = true;
    UpdateUnlockButtonState();
    UpdateButtonStates();
    Helper::LoadLevel(false);
}

void SkinScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::ui::Button>(j, "BackButton", BackButton);
    ctx.readRef<engine::ui::Button>(j, "UnlockButton", UnlockButton);
    ctx.readRef<engine::ui::Text>(j, "Amount", Amount);
    ctx.readRef<engine::ui::Text>(j, "Price", Price);
    ctx.readRef<engine::ui::RectTransform>(j, "Root", Root);
    if (j.contains("ButtonTemplate"))
        ButtonTemplate = &ctx.assets().prefab(ctx.getString(j, "ButtonTemplate", ""));
}

}  // namespace Oxbrine
