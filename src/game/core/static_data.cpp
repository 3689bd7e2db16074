/*
 * Reads the game's configuration into one StaticData object and checks it on the way.
 * loadStaticData reads the main file, then the skin files and the level list, which are checked
 * against the number cap and so have to follow it. Each file gets a Reader, whose fail method
 * throws a ContentError with the file and field, so a rejected configuration ends the load instead
 * of leaving a half-filled object in use. StaticData::Load keeps the finished object in the asset
 * cache.
 */
#include "game/core/static_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <memory>

#include "engine/registry/registry.hpp"

namespace Oxbrine {

namespace {

using engine::ContentError;
using engine::Json;

// A short bubbly "bloop": a sine that chirps upward and settles, with a little second and third
// harmonic for body. Raised-cosine attack and tail, so it neither clicks on start nor at its cut, and
// headroom for several merges sounding at once.
engine::AudioClip synthesizePop() {
    engine::AudioClip clip;
    clip.sampleRate = 44100;
    constexpr float Duration = 0.17f, Attack = 0.003f, Tail = 0.03f, Level = 0.55f;
    constexpr double Pi = 3.14159265358979;
    // 0.17 s at 44100 samples per second gives 7497 samples.
    const int n = int(Duration * float(clip.sampleRate));
    clip.samples.resize(size_t(n));
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / float(clip.sampleRate);
        // The pitch starts at 620 Hz and approaches 1150 Hz; after 0.03 s it has reached about 955
        // Hz.
        const float freq = 620.0f + 530.0f * (1.0f - std::exp(-t / 0.03f));
        // The phase is summed sample by sample because the frequency keeps changing. Computing it
        // as frequency times time would give a different sweep.
        phase += 2.0 * Pi * freq / clip.sampleRate;
        // Goes from 0 to 1 in the first 3 ms; the min holds it at 1 from there on.
        const float rise = 0.5f - 0.5f * float(std::cos(Pi * std::min(1.0f, t / Attack)));
        // Stays at 1 until 0.14 s, then sinks towards 0 over the last 30 ms.
        const float fall = 0.5f - 0.5f * float(std::cos(Pi * std::min(1.0f, (Duration - t) / Tail)));
        const float env = rise * std::exp(-t * 18.0f) * fall;
        // The three sines add up to 1.28 at most, and Level brings that down to about 0.70, so one
        // clip stays below full scale.
        const float wave =
            float(std::sin(phase) + 0.22 * std::sin(2.0 * phase + 0.6) + 0.06 * std::sin(3.0 * phase));
        clip.samples[size_t(i)] = Level * env * wave;
    }
    return clip;
}

// Typed access to one JSON file. A missing optional key gives a default or an empty result, while
// a value of the wrong type ends the load through fail.
class Reader {
public:
    Reader(engine::Assets& assets, std::string file)
        : _assets(assets), _file(std::move(file)), _ctx(assets, _file, {}) {}

    const Json& root() { return _assets.json(_file); }
    const engine::LoadContext& ctx() const { return _ctx; }

    // A null value counts as missing. With required left true the result is never null, because
    // fail throws; loadSkin relies on this when it uses s.Cube without a test.
    Template templ(const Json& j, const char* key, bool required = true) {
        if (!j.contains(key) || j[key].is_null()) {
            if (required) fail(key, "missing template");
            return nullptr;
        }
        if (!j[key].is_string()) fail(key, "expected a template name");
        try {
            return &_assets.prefab(j[key].get<std::string>());
        } catch (const ContentError& e) {
            // Thrown again under this file and key, so the message shows which entry asked for the
            // template.
            fail(key, e.what());
        }
    }
    std::vector<Template> templates(const Json& j, const char* key) {
        std::vector<Template> out;
        if (!j.contains(key)) return out;
        if (!j[key].is_array()) fail(key, "expected a list of template names");
        for (auto& e : j[key]) {
            if (!e.is_string()) fail(key, "expected a list of template names");
            out.push_back(&_assets.prefab(e.get<std::string>()));
        }
        return out;
    }
    // A missing key and an empty list look the same to the caller, which is why loadStaticData
    // tests Skins for emptiness itself.
    std::vector<std::string> strings(const Json& j, const char* key) {
        std::vector<std::string> out;
        if (!j.contains(key)) return out;
        if (!j[key].is_array()) fail(key, "expected a list of texts");
        for (auto& e : j[key]) {
            if (!e.is_string()) fail(key, "expected a list of texts");
            out.push_back(e.get<std::string>());
        }
        return out;
    }
    // A missing key means None, but a key that is present must match one of the three names
    // exactly, including case.
    RewardType rewardType(const Json& j, const char* key) {
        if (!j.contains(key)) return RewardType::None;
        const Json& v = j[key];
        static const std::map<std::string, RewardType> names{
            {"None", RewardType::None}, {"Bomb", RewardType::Bomb}, {"Ramp", RewardType::Ramp}};
        if (v.is_string() && names.count(v.get<std::string>())) return names.at(v.get<std::string>());
        fail(key, "expected None, Bomb or Ramp");
    }
    // Without the key the default RewardInfo is returned; an object without Amount gets 0.
    RewardInfo reward(const Json& j, const char* key) {
        RewardInfo r;
        if (!j.contains(key)) return r;
        if (!j[key].is_object()) fail(key, "expected {\"Type\": ..., \"Amount\": ...}");
        r.Type = rewardType(j[key], "Type");
        r.Amount = _ctx.getInt(j[key], "Amount", 0);
        return r;
    }
    uint32_t layerMask(const Json& j, const char* key) {
        uint32_t mask = 0;
        for (int layer : _ctx.getInts(j, key)) {
            // Tested before the shift, since shifting a 32-bit value by 32 or more, or by a
            // negative count, is undefined. Layers 0 and 3 give the mask 9, and a repeated layer
            // changes nothing.
            if (layer < 0 || layer > 31) fail(key, "layers are 0 to 31");
            mask |= 1u << layer;
        }
        return mask;
    }
    // A missing key gives layer 0.
    int layer(const Json& j, const char* key) {
        const int l = _ctx.getInt(j, key, 0);
        if (l < 0 || l > 31) fail(key, "layers are 0 to 31");
        return l;
    }
    // Never returns, so functions with a result can end in a call to it without a return
    // statement.
    [[noreturn]] void fail(const std::string& field, const std::string& what) {
        throw ContentError(_file, field, what);
    }

    engine::Assets& _assets;
    // Has to stay declared before _ctx: members are initialised in this order, and _ctx is built
    // from _file after the constructor's parameter has been moved away.
    std::string _file;
    engine::LoadContext _ctx;
};

// How many table entries fit below the cap: entry i is for 2^(i+1).
size_t tableEntries(int32_t maxNumber) {
    // For a power of two the count of trailing zero bits is its exponent: 64 gives 6 entries, for
    // 2, 4, 8, 16, 32 and 64. The cap must already be known to be a power of two.
    return size_t(std::countr_zero(uint32_t(maxNumber)));
}

SkinInfo loadSkin(engine::Assets& assets, const std::string& file, int32_t maxNumber) {
    Reader r(assets, file);
    const Json& j = r.root();
    if (!j.is_object()) r.fail("(file)", "a skin must be one object");
    const auto& c = r.ctx();
    SkinInfo s;
    // A skin without a name goes by its file name.
    s.Name = c.getString(j, "Name", file);
    s.Scene = c.getString(j, "Scene", "");
    if (s.Scene.empty()) r.fail("Scene", "missing scene name");
    s.ReleaseOnly = c.getBool(j, "ReleaseOnly", false);
    s.Cube = r.templ(j, "Cube");
    s.Bomb = r.templ(j, "Bomb");
    // Spawning hands the cube's CubeView to the world; a template without one cannot be a cube.
    if (!s.Cube->contains("CubeView")) r.fail("Cube", "the template has no CubeView");
    if (!s.Bomb->contains("CubeView")) r.fail("Bomb", "the template has no CubeView");
    s.Colors = c.getColors(j, "Colors");
    s.Sizes = c.getFloats(j, "Sizes");
    if (s.Colors.empty()) r.fail("Colors", "a skin needs at least one colour");
    // The last size also serves numbers beyond the table, so with no size at all BiggestSize would
    // stay 0 and cubes would get scale 0.
    if (s.Sizes.empty()) r.fail("Sizes", "a skin needs at least one size");
    // InitializeSystem turns entry i of Sizes into the key 1 << (i + 1), so this limit keeps the
    // keys within the cap and the shift within 32 bits.
    const size_t entries = tableEntries(maxNumber);
    // Only longer tables are refused. For a shorter one RuntimeData falls back to a random colour
    // or the biggest size.
    if (s.Colors.size() > entries)
        r.fail("Colors", fmt::format("{} entries, but numbers stop at {} ({} entries)", s.Colors.size(),
                                     maxNumber, entries));
    if (s.Sizes.size() > entries)
        r.fail("Sizes", fmt::format("{} entries, but numbers stop at {} ({} entries)", s.Sizes.size(),
                                    maxNumber, entries));
    s.Patterns = r.templates(j, "Patterns");
    s.Icon = c.getString(j, "Icon", "");
    s.UnlockSkinIcons = r.strings(j, "UnlockSkinIcons");
    return s;
}

std::vector<UnlockInfo> loadUnlocks(engine::Assets& assets, const std::string& file, int32_t maxNumber) {
    Reader r(assets, file);
    const Json& j = r.root();
    // The position in the list is the level number. InitializeSystem clamps the current level to
    // the list, so the last entry serves later levels too, and an empty list would leave it
    // nothing to pick.
    if (!j.is_array() || j.empty()) r.fail("(file)", "expected a non-empty list of levels");
    std::vector<UnlockInfo> out;
    for (size_t i = 0; i < j.size(); ++i) {
        const Json& e = j[i];
        const std::string at = "[" + std::to_string(i) + "]";
        if (!e.is_object()) r.fail(at, "each level must be an object");
        const auto& c = r.ctx();
        UnlockInfo u;
        // Caught for each level, so that an error in a field can be reported together with the
        // level's index.
        try {
            u.PossibleNumbers = c.getInts(e, "PossibleNumbers");
            u.Number = c.getInt(e, "Number", 0);
            u.IconNumber = c.getInt(e, "IconNumber", 0);
            u.RewardInfo = r.reward(e, "RewardInfo");
            u.RvRewardInfo = r.reward(e, "RvRewardInfo");
            u.ShowScreen = c.getBool(e, "ShowScreen", false);
        } catch (const ContentError& err) {
            // The error names the file already; the level's index goes between it and the field.
            std::string what = err.what();
            // rfind from position 0 matches only at the start of the text. The prefix and its two
            // separator characters are cut off because fail supplies the file name again.
            if (what.rfind(file + ": ", 0) == 0) what.erase(0, file.size() + 2);
            r.fail(at, what);
        }
        if (u.PossibleNumbers.empty()) r.fail(at + ".PossibleNumbers", "needs at least one number");
        // Each number is tested here, so a bad one is reported at load time with its level instead
        // of turning up during play.
        for (const int32_t n : u.PossibleNumbers)
            if (!IsCubeNumber(n, maxNumber))
                r.fail(at + ".PossibleNumbers",
                       fmt::format("{} is not a power of two from 2 to {}", n, maxNumber));
        out.push_back(std::move(u));
    }
    return out;
}

std::unique_ptr<StaticData> loadStaticData(engine::Assets& assets, const std::string& file) {
    Reader r(assets, file);
    const Json& j = r.root();
    if (!j.is_object()) r.fail("(file)", "expected one object");
    const auto& c = r.ctx();
    // Owned by a unique_ptr while loading, so the object is freed when a later field throws.
    auto d = std::make_unique<StaticData>();
    d->GameAnalytics = r.templ(j, "GameAnalytics");
    d->AttributionApiKey = c.getString(j, "AttributionApiKey", "");
    d->IronSourceWrapper = r.templ(j, "IronSourceWrapper");
    d->UI = r.templ(j, "UI");
    c.read(j, "InterstitialNumber", d->InterstitialNumber);
    // Read first: skins and levels are checked against them.
    c.read(j, "MaxNumber", d->MaxNumber);
    // The range test comes first, so the cast only sees positive values. A cap of 48 is in range
    // but has two bits set and is refused.
    if (d->MaxNumber < 2 || d->MaxNumber > kLargestMaxNumber || !std::has_single_bit(uint32_t(d->MaxNumber)))
        r.fail("MaxNumber", fmt::format("expected a power of two from 2 to {}", kLargestMaxNumber));
    c.read(j, "MaxFieldCubes", d->MaxFieldCubes);
    if (d->MaxFieldCubes < 1 || d->MaxFieldCubes > kLargestMaxFieldCubes)
        r.fail("MaxFieldCubes", fmt::format("expected 1 to {}", kLargestMaxFieldCubes));
    // The order of this list matters: the player's current skin is stored as an index into it, and
    // index 0 is the skin that is always owned.
    for (const std::string& skin : r.strings(j, "Skins"))
        d->Skins.push_back(loadSkin(assets, skin, d->MaxNumber));
    if (d->Skins.empty()) r.fail("Skins", "at least one skin is needed");
    c.read(j, "LaunchPower", d->LaunchPower);
    c.read(j, "UpPower", d->UpPower);
    d->DirectionLine = r.templ(j, "DirectionLine");
    d->MergeEffect = r.templ(j, "MergeEffect");
    c.read(j, "TrailAlpha", d->TrailAlpha);
    c.read(j, "MergeAnimationSpeed", d->MergeAnimationSpeed);
    c.read(j, "MergeRotationSpeed", d->MergeRotationSpeed);
    c.read(j, "AnalyzeRadius", d->AnalyzeRadius);
    const std::string sound = c.getString(j, "MergeSound", "synth:pop");
    // Any name beginning with "synth:" selects the built-in sound, whatever follows the colon;
    // other names are loaded as WAV files from the assets.
    d->MergeSound =
        sound.rfind("synth:", 0) == 0 ? synthesizePop() : engine::AudioClip::loadWav(assets.path(sound));
    // Loaded after MaxNumber because the numbers of each level are checked against it.
    d->Unlocks = loadUnlocks(assets, c.getString(j, "Unlocks", "config/levels.json"), d->MaxNumber);
    // This list is optional; ToSprite returns an empty result for a reward type that has no entry.
    if (j.contains("RewardTypeSprites")) {
        if (!j["RewardTypeSprites"].is_array()) r.fail("RewardTypeSprites", "expected a list");
        for (auto& e : j["RewardTypeSprites"])
            d->RewardTypeSprites.push_back({r.rewardType(e, "Type"), c.getString(e, "Icon", "")});
    }
    d->Pitches = c.getFloats(j, "Pitches");
    if (d->Pitches.empty()) r.fail("Pitches", "at least one pitch is needed");
    c.read(j, "PitchDecreaseTime", d->PitchDecreaseTime);
    c.read(j, "ExplosionRadius", d->ExplosionRadius);
    d->ExplosionEffect = r.templ(j, "ExplosionEffect");
    c.read(j, "ForBomb", d->ForBomb);
    c.read(j, "ReviewPromptNumber", d->ReviewPromptNumber);
    c.read(j, "FadeTime", d->FadeTime);
    d->Ramp = r.templ(j, "Ramp");
    c.read(j, "OffsetForRamp", d->OffsetForRamp);
    d->RampDestroyEffect = r.templ(j, "RampDestroyEffect");
    c.read(j, "UnlockPrice", d->UnlockPrice);
    d->Preview = r.templ(j, "Preview");
    d->CubeLayer = r.layer(j, "CubeLayer");
    d->NormalLayer = r.layer(j, "NormalLayer");
    c.read(j, "SlingshotMaxDistance", d->SlingshotMaxDistance);
    c.read(j, "MinPowerPercent", d->MinPowerPercent);
    c.readColor(j, "StartColorMin", d->StartColorMin);
    c.readColor(j, "StartColorMax", d->StartColorMax);
    c.readColor(j, "EndColorMin", d->EndColorMin);
    c.readColor(j, "EndColorMax", d->EndColorMax);
    c.read(j, "DirectionMaxLength", d->DirectionMaxLength);
    d->WallMask = r.layerMask(j, "WallMask");
    if (j.contains("IgnoredLayerCollisions")) {
        const Json& pairs = j["IgnoredLayerCollisions"];
        if (!pairs.is_array()) r.fail("IgnoredLayerCollisions", "expected a list of [layer, layer] pairs");
        for (auto& p : pairs) {
            // Both the size and the types are tested before the values are read, so a pair such as
            // [1] or [1, "2"] gets this message.
            if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_number_integer())
                r.fail("IgnoredLayerCollisions", "expected a list of [layer, layer] pairs");
            d->IgnoredLayerCollisions.emplace_back(p[0].get<int>(), p[1].get<int>());
        }
    }
    return d;
}

}  // namespace

// release() hands ownership to the asset cache, so callers must not delete the result. The key's
// prefix keeps the entry apart from other objects cached for the same file.
StaticData& StaticData::Load(engine::Assets& assets, const std::string& file) {
    return assets.cached<StaticData>("StaticData:" + file,
                                     [&] { return loadStaticData(assets, file).release(); });
}

bool IsCubeNumber(int32_t number, int32_t maxNumber) {
    // The lower bound rejects 1, which is a power of two as well, and keeps zero and negative
    // values away from the unsigned cast. With a cap of 64, 32 passes, while 48 and 128 do not.
    return number >= 2 && number <= maxNumber && std::has_single_bit(uint32_t(number));
}

// The first matching entry wins when a type is listed twice. Without registered StaticData the
// result is empty.
Sprite StaticDataHelper::ToSprite(RewardType type) {
    const StaticData* d = engine::Registry::Get<StaticData>();
    if (!d) return {};
    for (const auto& e : d->RewardTypeSprites)
        if (e.Type == type) return e.Icon;
    return {};
}

}  // namespace Oxbrine
