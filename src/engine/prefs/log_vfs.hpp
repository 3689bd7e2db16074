// The SQLite file layer the store opens its files through: the system's own, but for how a write-ahead
// log is written. SQLite writes each log frame as two calls, its 24-byte header and then its page, and
// on a buffered ext4 file each call costs about as much as the page's copy; this layer holds a frame
// header back until the page that follows it and writes the two in one call (a field save writes six
// frames: 1.8 -> 0.9 us each). The bytes on disk and their order are SQLite's; a header held back is
// written before anything else touches the file, so reads, syncs and closes see what SQLite wrote.
// A crash between the two calls loses a frame SQLite had not finished either.
#pragma once

namespace engine::prefs {

// The layer's name for sqlite3_open_v2; registered on first use (process-wide, thread-safe; it holds no
// state of its own besides each open file's). Null when it cannot be registered: open with the default.
const char* logVfsName();

}  // namespace engine::prefs
