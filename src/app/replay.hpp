// Recordings of runs: what a run starts from (version, seed, content, progress and saved field, the
// display) and every change of its input with the frame it happened in, so the run can be played again
// through the real input path to the same end, bit for bit.
//
// A file is "OXREPLAY", a format number, then checked chunks (length, FNV-1a of the payload, payload).
// The first chunk is the header; the rest hold events. Chunks are written while the game runs, so a
// run that dies still leaves what it played up to its last second.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/input/keyboard.hpp"
#include "engine/input/pointer.hpp"
#include "engine/prefs/pref_store.hpp"

namespace oxbrine::app {

struct TapeHeader {
    std::string version;
    uint64_t seed = 1;
    uint64_t contentDigest = 0;
    // The ad clock followed the wall clock (a window run); its readings are on the tape.
    bool wallClock = false;
    glm::vec2 screen{540.0f, 960.0f};
    float dpi = 0.0f;
    glm::vec4 safeArea{0.0f};
    std::vector<engine::PrefStore::Entry> progress;
};

struct TapeEvent {
    enum class Kind : uint8_t { Pointer = 1, FrameTime, Clock, Screen, Keys, Background, Settings, End };
    int64_t frame = 0;
    Kind kind = Kind::End;
    engine::Pointer pointer;
    engine::Keyboard keys;
    bool background = false;  // the window was in the background: the game paused
    std::string answer;       // Settings: the remote settings' answer as applied
    float frameTime = 0.0f;
    uint64_t clockMs = 0;
    glm::vec2 screen{0.0f};
};

struct Tape {
    TapeHeader header;
    std::vector<TapeEvent> events;
    bool complete = false;  // ends with its closing record (the run finished)
    int64_t frames() const;
};

// Reads a whole recording; false with a one-line reason when the file is missing, not a recording or
// damaged.
bool loadTape(const std::string& path, Tape& tape, std::string& why);

// Order-independent digest of every file under the content directory (paths and bytes).
uint64_t contentDigest(const std::string& assetsDir);

// Writes a recording to one or more files at once. Chunks go out every second of play or when the
// buffer fills, so the frame loop makes one write now and then and allocates nothing.
class TapeWriter {
public:
    TapeWriter();
    ~TapeWriter();
    TapeWriter(const TapeWriter&) = delete;
    TapeWriter& operator=(const TapeWriter&) = delete;

    // Creates (or truncates) `path`, made 0600; a link there is refused. False with the reason.
    bool addFile(const std::string& path, std::string& why);
    // The header went out (the game got as far as its progress store).
    bool begun() const { return begun_; }
    void begin(const TapeHeader& header);
    void pointer(int64_t frame, const engine::Pointer& p);
    void frameTime(int64_t frame, float dt);
    void clock(int64_t frame, uint64_t ms);
    void screen(int64_t frame, glm::vec2 size);
    void keys(int64_t frame, const engine::Keyboard& k);
    void background(int64_t frame, bool inBackground);
    // The remote settings' answer applied in this frame.
    void settings(int64_t frame, const std::string& answer);
    // Called once a frame; sends the buffer out when it is due.
    void endFrame(int64_t frame);
    // The closing record after `frames` frames; the files are complete and closed.
    void finish(int64_t frames);

private:
    void mark(int64_t frame, TapeEvent::Kind kind);
    void flush();

    std::vector<int> fds_;
    std::vector<uint8_t> buffer_;
    int64_t lastFrame_ = 0;
    int64_t lastFlush_ = 0;
    bool begun_ = false;
};

// The ring of recent runs in the data directory: `replays/recent-NNNNNN.oxreplay`, the last few kept.
// Returns the new file's path (empty with the reason when the folder cannot be used).
std::string nextRingFile(const std::string& dataDir, std::string& why);
// Moves a ring file out of the ring under a name that says the run met an error; the new path.
std::string keepAsError(const std::string& ringFile);

}  // namespace oxbrine::app
