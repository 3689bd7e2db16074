/*
 * Keeps the player's progress as separate keys in the attached store. Getters and setters pass
 * through small typed helpers that ask attached() for the store and fall back to a default, or
 * write nothing, when there is none. Attach comes first: it installs the store, forgets remembered
 * values and restores the skins. The scores, music and vibration are also remembered in memory,
 * which lets the Known getters answer without another read.
 */
#include "game/persistence/progress.hpp"

#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "ecs/ecs.hpp"
#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/registry/registry.hpp"
#include "game/core/components.hpp"
#include "game/persistence/field_state_json.hpp"

namespace Oxbrine {
namespace {

// The game's progress: the attached store and the received skins read from it.
struct ProgressState {
    // Borrowed: nothing here deletes it, so it has to stay valid until Attach replaces or clears
    // it.
    engine::PrefStore* store = nullptr;
    bool warnedDetached = false;
    Progress::CollectionState skins{"Players"};
    // What the merge path asks at every merge, from the last read or write through Progress.
    template <class T>
    struct Known {
        T value{};
        // Tells a remembered 0 or false from a value not read or written since the last Attach.
        bool known = false;
        T remember(T v) {
            value = v;
            known = true;
            return v;
        }
    };
    Known<int> currentScore, maxScore;
    Known<bool> musicOn, vibrationOn;
};
ProgressState& progressState() {
    return engine::context().state<ProgressState>();
}

engine::PrefStore* attached() {
    ProgressState& state = progressState();
    if (!state.store && !state.warnedDetached) {
        state.warnedDetached = true;
        engine::log::error("progress: no store attached; progress is neither read nor saved");
    }
    return state.store;
}

// A value the game cannot have written (a text, a number past 32 bits) reads as the default; it is
// kept aside rather than overwritten later, so a damaged best score can still be recovered.
int getInt(const char* key, int def) {
    engine::PrefStore* s = attached();
    if (!s) return def;
    int32_t value = 0;
    std::string raw;
    switch (s->readInt(key, value, raw)) {
        case engine::PrefStore::IntRead::Ok:
            return value;
        case engine::PrefStore::IntRead::Absent:
            return def;
        case engine::PrefStore::IntRead::Malformed:
            break;
    }
    const bool kept = s->setAside(key);
    engine::log::error("progress: {} held {}, not a 32-bit integer; {}, reading {}", key, raw,
                       kept ? "kept it aside in the store" : "left it in place", def);
    return def;
}
void setInt(const char* key, int value) {
    if (engine::PrefStore* s = attached()) s->setInt(key, value);
}
// Only a stored 1 is true, whatever else the file holds.
bool getBool(const char* key, bool def) {
    // The default travels as 1 or 0, so an absent or malformed entry gives `def`, while a stored 2
    // reads as false even for a setting that defaults to true.
    return getInt(key, def ? 1 : 0) == 1;
}
void setBool(const char* key, bool value) {
    setInt(key, value ? 1 : 0);
}

void raiseUpdateUI() {
    ecs::World* w = engine::Registry::Get<ecs::World>();
    if (w && !w->destroyed()) w->get<UpdateUIEvent>(w->create());
}

// Stocks wrap around like the game's other integer arithmetic instead of overflowing.
int wrappingAdd(int a, int b) {
    // Unsigned addition wraps modulo 2^32 where signed overflow would be undefined: 2147483647 + 1
    // comes out as -2147483648.
    return int(int32_t(uint32_t(a) + uint32_t(b)));
}

}  // namespace

Progress::CollectionState::CollectionState(std::string key) : _key(std::move(key)) {}

void Progress::CollectionState::Save() const {
    std::string text;
    for (int i : ReceivedSkins) {
        text += std::to_string(i);
        text += ';';
    }
    if (engine::PrefStore* s = attached()) s->setString(_key, text);
}

void Progress::CollectionState::Restore() {
    // Cleared first, so restoring twice does not double the list. Without a store the text below
    // is "0", which leaves just skin 0.
    ReceivedSkins.clear();
    engine::PrefStore* s = attached();
    const std::string text = s ? s->getString(_key, "0") : std::string("0");
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view piece = rest.substr(0, end);
        // "0;3;" gives 0, then 3, then an empty rest that ends the loop. The npos case needs its
        // own branch: npos + 1 wraps to 0, and the last piece would be read again forever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        int32_t value = 0;
        const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // The whole piece has to be one 32-bit number: "3x" stops early at the x, 99999999999 is
        // out of range, and both are dropped while their neighbours are kept.
        if (!piece.empty() && r.ec == std::errc() && r.ptr == piece.data() + piece.size()) {
            ReceivedSkins.push_back(value);
        }
    }
}

void Progress::CollectionState::Add(int index) {
    for (int i : ReceivedSkins) {
        if (i == index) return;
    }
    ReceivedSkins.push_back(index);
    Save();
}

void Progress::Attach(engine::PrefStore* store) {
    ProgressState& state = progressState();
    state.store = store;
    state.warnedDetached = false;
    // Values remembered from the previous store, or defaults remembered while detached, would
    // otherwise be served by the Known getters as if they came from this one.
    state.currentScore.known = state.maxScore.known = state.musicOn.known = state.vibrationOn.known = false;
    if (store) {
        Skins().Restore();
    } else {
        // Restore() is not used here: without a store it would log the detached error and put skin
        // 0 in the list.
        Skins().ReceivedSkins.clear();
    }
}

int Progress::Money() {
    return getInt("Money", 0);
}
void Progress::SetMoney(int value) {
    // Leaves before the event too, so the UI is not told of a change that was never stored.
    if (!attached()) return;
    setInt("Money", value);
    raiseUpdateUI();
}

bool Progress::BombWasGranted() {
    return getBool("BombWasGranted", false);
}
void Progress::SetBombWasGranted(bool value) {
    setBool("BombWasGranted", value);
}
bool Progress::RampWasGranted() {
    return getBool("RampWasGranted", false);
}
void Progress::SetRampWasGranted(bool value) {
    setBool("RampWasGranted", value);
}
bool Progress::VibrationOn() {
    return progressState().vibrationOn.remember(getBool("VibrationOn", true));
}
void Progress::SetVibrationOn(bool value) {
    setBool("VibrationOn", value);
    // Remembered only when a store took the write; otherwise KnownVibrationOn() would report a
    // setting that was never saved.
    if (attached()) progressState().vibrationOn.remember(value);
}
bool Progress::MusicOn() {
    return progressState().musicOn.remember(getBool("MusicOn", true));
}
void Progress::SetMusicOn(bool value) {
    setBool("MusicOn", value);
    if (attached()) progressState().musicOn.remember(value);
}

bool Progress::ColorBlindSafe() {
    return getBool("ColorBlindSafe", false);
}
void Progress::SetColorBlindSafe(bool value) {
    setBool("ColorBlindSafe", value);
}
bool Progress::ReducedMotion() {
    return getBool("ReducedMotion", false);
}
void Progress::SetReducedMotion(bool value) {
    setBool("ReducedMotion", value);
}
int Progress::UiScale() {
    const int stored = getInt("UiScale", 100);
    // The check sits on the read because SetUiScale stores whatever it is given: a stored 95 comes
    // back as 100.
    for (int s : UiScales)
        if (s == stored) return stored;
    return 100;
}
void Progress::SetUiScale(int percent) {
    setInt("UiScale", percent);
}

int Progress::CurrentSkin() {
    return getInt("CurrentSkin", 0);
}
void Progress::SetCurrentSkin(int value) {
    setInt("CurrentSkin", value);
}
int Progress::CurrentLevel() {
    return getInt("Level", 0);
}
void Progress::SetCurrentLevel(int value) {
    setInt("Level", value);
}

int Progress::CurrentScore() {
    return progressState().currentScore.remember(getInt("CurrentScore", 0));
}
void Progress::SetCurrentScore(int value) {
    ProgressState& state = progressState();
    // Uses the remembered best, so a run of score changes reads the store at most once. With a
    // best of 500, a score of 620 writes MaxScore first and then CurrentScore; 500 or less leaves
    // the best alone.
    const int best = state.maxScore.known ? state.maxScore.value : MaxScore();
    if (best < value) SetMaxScore(value);
    setInt("CurrentScore", value);
    if (attached()) state.currentScore.remember(value);
}
int Progress::MaxScore() {
    return progressState().maxScore.remember(getInt("MaxScore", 0));
}
void Progress::SetMaxScore(int value) {
    setInt("MaxScore", value);
    if (attached()) progressState().maxScore.remember(value);
}

int Progress::KnownCurrentScore() {
    const ProgressState& state = progressState();
    // The fallback getter remembers what it reads, so later calls stay in memory until Attach
    // forgets it.
    return state.currentScore.known ? state.currentScore.value : CurrentScore();
}
bool Progress::KnownMusicOn() {
    const ProgressState& state = progressState();
    return state.musicOn.known ? state.musicOn.value : MusicOn();
}
bool Progress::KnownVibrationOn() {
    const ProgressState& state = progressState();
    return state.vibrationOn.known ? state.vibrationOn.value : VibrationOn();
}

int Progress::BombAmount() {
    return getInt("Bomb", 0);
}
void Progress::SetBombAmount(int value) {
    if (!attached()) return;
    raiseUpdateUI();
    setInt("Bomb", value);
    // The flag is only ever set here, so using up the last bomb leaves it true.
    if (value > 0) SetBombWasGranted(true);
}
int Progress::RampAmount() {
    return getInt("Ramp", 0);
}
void Progress::SetRampAmount(int value) {
    if (!attached()) return;
    raiseUpdateUI();
    setInt("Ramp", value);
    if (value > 0) SetRampWasGranted(true);
}

FieldState Progress::GetFieldState() {
    engine::PrefStore* s = attached();
    if (!s) return {};
    FieldState state;
    std::string why;
    if (!ReadFieldState(s->getString("Field", "{}"), state, why)) {
        engine::log::error("saved field unreadable, starting a new game: {}", why);
        // Returns a fresh state, since the failed read may have filled part of `state`.
        return {};
    }
    return state;
}

void Progress::SetFieldState(const FieldState& state) {
    std::string text;
    SetFieldState(state, text);
}

void Progress::SetFieldState(const FieldState& state, std::string& text) {
    engine::PrefStore* s = attached();
    if (!s) return;
    WriteFieldState(state, text);
    s->setString("Field", text);
}

void Progress::ClearState() {
    if (engine::PrefStore* s = attached()) s->deleteKey("Field");
}

void Progress::AddReward(const RewardInfo& reward) {
    switch (reward.Type) {
        case RewardType::None:
            return;
        case RewardType::Bomb:
            // Going through the setter also raises the UI event and marks the power-up as granted.
            SetBombAmount(wrappingAdd(BombAmount(), reward.Amount));
            return;
        case RewardType::Ramp:
            SetRampAmount(wrappingAdd(RampAmount(), reward.Amount));
            return;
    }
    // Reached only by a value without a case above, such as a number cast to RewardType; a new
    // enumerator needs its own case or it ends here.
    throw std::out_of_range("AddReward: reward type " + std::to_string(int32_t(reward.Type)) +
                            " is not a RewardType");
}

Progress::CollectionState& Progress::Skins() {
    return progressState().skins;
}

}  // namespace Oxbrine
