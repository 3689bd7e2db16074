// Progress: the player's saved properties, read from and written to the attached store on every call.
#pragma once
#include <string>
#include <vector>

#include "game/core/enums.hpp"
#include "game/persistence/field_state.hpp"

namespace engine {
class PrefStore;
}

namespace Oxbrine {

// The current game's progress. Without an attached store, getters give the defaults and setters do nothing
// (logged once).
class Progress {
public:
    // The skins the player has received, saved as a text of indices.
    class CollectionState {
    public:
        explicit CollectionState(std::string key);
        std::vector<int> ReceivedSkins;

        // Writes "0;3;5;" (an empty list as an empty text).
        void Save() const;
        // Replaces the list with the stored one ("0" when nothing is stored); unreadable pieces are
        // skipped. Writes nothing.
        void Restore();
        // Appends and saves an index not yet in the list.
        void Add(int index);

    private:
        std::string _key;
    };

    Progress() = delete;

    // Binds every property to `store` and restores Skins() from it; null detaches and empties Skins().
    static void Attach(engine::PrefStore* store);

    static int Money();
    static void SetMoney(int value);
    static bool BombWasGranted();
    static void SetBombWasGranted(bool value);
    static bool RampWasGranted();
    static void SetRampWasGranted(bool value);
    static bool VibrationOn();
    static void SetVibrationOn(bool value);
    static bool MusicOn();
    static void SetMusicOn(bool value);
    // Accessibility: colours told apart under colour blindness, reduced motion, and the UI scale in
    // percent (one of UiScales; anything else stored reads as 100).
    static bool ColorBlindSafe();
    static void SetColorBlindSafe(bool value);
    static bool ReducedMotion();
    static void SetReducedMotion(bool value);
    static int UiScale();
    static void SetUiScale(int percent);
    static constexpr int UiScales[] = {90, 100, 110};
    static int CurrentSkin();
    static void SetCurrentSkin(int value);
    static int CurrentLevel();
    static void SetCurrentLevel(int value);
    // Setting a score above MaxScore raises MaxScore with it.
    static int CurrentScore();
    static void SetCurrentScore(int value);
    static int MaxScore();
    static void SetMaxScore(int value);
    // The values every merge needs, as Progress last read or wrote them (read once when first asked):
    // a merge then reads nothing from the store. Progress is the store's only writer during a game.
    static int KnownCurrentScore();
    static bool KnownMusicOn();
    static bool KnownVibrationOn();
    // A positive amount marks the power-up as granted for good.
    static int BombAmount();
    static void SetBombAmount(int value);
    static int RampAmount();
    static void SetRampAmount(int value);

    // The saved field; an empty one when none is saved or the saved text is unreadable (logged).
    static FieldState GetFieldState();
    static void SetFieldState(const FieldState& state);
    // The same, building the text in `text`: a caller that keeps it saves without allocating.
    static void SetFieldState(const FieldState& state, std::string& text);
    // Forgets the saved field.
    static void ClearState();

    // Adds the reward to its stock; throws std::out_of_range for a type outside RewardType.
    static void AddReward(const RewardInfo& reward);

    static CollectionState& Skins();
};

}  // namespace Oxbrine
