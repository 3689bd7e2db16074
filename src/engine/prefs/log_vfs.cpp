/*
 * Adds a SQLite VFS that wraps the system's own: opening a file sets up a wrapper File with the
 * system layer's file object behind it, and calls on the wrapper are forwarded to that object.
 * Writing is where the behaviour differs, since a 24-byte write to a log is parked in the File and
 * joined to the write that continues it. Methods that depend on the file's contents or locks flush
 * a parked header first, so its write error can surface from a later call than the one that
 * supplied it.
 */
#include "engine/prefs/log_vfs.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace engine::prefs {
namespace {

// SQLite's log frame header: two calls per frame begin with one of this size.
constexpr int kFrameHeaderBytes = 24;

// One open file: ours first, then the system layer's own, which SQLite sized us for.
struct File {
    sqlite3_file base;  // first, as SQLite sees it
    sqlite3_file* real;
    bool log;  // a write-ahead log: its frame headers are held back
    bool held;
    // Still read just after held is cleared, so clearing the flag must leave this offset alone.
    sqlite3_int64 heldAt;
    unsigned char header[kFrameHeaderBytes];
    unsigned char* joined;  // header + page for one call, grown to the largest page seen
    int joinedSize;
};

// Rounded up to 16 so that the system's file object behind File stays aligned: with 8-byte
// pointers File takes 72 bytes, giving an offset of 80.
constexpr int kRealOffset = int((sizeof(File) + 15) / 16 * 16);

sqlite3_vfs* g_system = nullptr;
// SQLite keeps a pointer to this once registered, so it needs static storage.
sqlite3_vfs g_vfs;

File* of(sqlite3_file* f) {
    return reinterpret_cast<File*>(f);
}
const sqlite3_io_methods& real(File* f) {
    return *f->real->pMethods;
}

// Writes a header held back on its own; everything but the page that follows it calls this first.
int release(File* f) {
    if (!f->held) return SQLITE_OK;
    // Cleared before the write: a header that fails to write is dropped, and the caller gets the
    // error once.
    f->held = false;
    return real(f).xWrite(f->real, f->header, kFrameHeaderBytes, f->heldAt);
}

int fileClose(sqlite3_file* p) {
    File* f = of(p);
    const int released = release(f);
    // The system's file is closed and the buffer freed even if the header could not be written;
    // the earlier error is the one returned.
    const int rc = real(f).xClose(f->real);
    sqlite3_free(f->joined);
    f->joined = nullptr;
    return released != SQLITE_OK ? released : rc;
}

int fileWrite(sqlite3_file* p, const void* data, int amount, sqlite3_int64 offset) {
    File* f = of(p);
    // A header held at 32 is continued by a page at 56; with a 4096-byte page, one write of 4120
    // bytes goes out at 32.
    if (f->held && offset == f->heldAt + kFrameHeaderBytes) {
        const int total = kFrameHeaderBytes + amount;
        if (total > f->joinedSize) {
            // On failure the old buffer stays valid and owned by the File, and the frame goes out
            // as two writes, header first.
            auto* grown = static_cast<unsigned char*>(sqlite3_realloc(f->joined, total));
            if (!grown) {
                if (const int rc = release(f); rc != SQLITE_OK) return rc;
                return real(f).xWrite(f->real, data, amount, offset);
            }
            f->joined = grown;
            f->joinedSize = total;
        }
        std::memcpy(f->joined, f->header, kFrameHeaderBytes);
        std::memcpy(f->joined + kFrameHeaderBytes, data, size_t(amount));
        f->held = false;
        return real(f).xWrite(f->real, f->joined, total, f->heldAt);
    }
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    // Size alone decides, so the 32-byte header that opens a log goes straight through. Success is
    // reported here before any byte reaches the file.
    if (f->log && amount == kFrameHeaderBytes) {
        std::memcpy(f->header, data, kFrameHeaderBytes);
        f->heldAt = offset;
        f->held = true;
        return SQLITE_OK;
    }
    return real(f).xWrite(f->real, data, amount, offset);
}

// The rest pass through, after any held header.
int fileRead(sqlite3_file* p, void* data, int amount, sqlite3_int64 offset) {
    File* f = of(p);
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    return real(f).xRead(f->real, data, amount, offset);
}
int fileTruncate(sqlite3_file* p, sqlite3_int64 size) {
    File* f = of(p);
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    return real(f).xTruncate(f->real, size);
}
int fileSync(sqlite3_file* p, int flags) {
    File* f = of(p);
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    return real(f).xSync(f->real, flags);
}
// A held header at the end of the log would otherwise be missing from the size.
int fileSize(sqlite3_file* p, sqlite3_int64* size) {
    File* f = of(p);
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    return real(f).xFileSize(f->real, size);
}
int fileLock(sqlite3_file* p, int level) {
    File* f = of(p);
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    return real(f).xLock(f->real, level);
}
int fileUnlock(sqlite3_file* p, int level) {
    File* f = of(p);
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    return real(f).xUnlock(f->real, level);
}
// Neither this nor the two queries of sector size and device traits depends on the file's
// contents, so a held header can stay held.
int fileCheckReservedLock(sqlite3_file* p, int* out) {
    return real(of(p)).xCheckReservedLock(of(p)->real, out);
}
int fileControl(sqlite3_file* p, int op, void* arg) {
    File* f = of(p);
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    return real(f).xFileControl(f->real, op, arg);
}
int fileSectorSize(sqlite3_file* p) {
    return real(of(p)).xSectorSize(of(p)->real);
}
int fileDeviceCharacteristics(sqlite3_file* p) {
    return real(of(p)).xDeviceCharacteristics(of(p)->real);
}
// kMethods always claims version 3, so the system's version has to be checked here. Mapping and
// locking report an error when unsupported, while unmapping succeeds because nothing was mapped.
int fileShmMap(sqlite3_file* p, int page, int pageSize, int extend, void volatile** out) {
    File* f = of(p);
    if (real(f).iVersion < 2 || !real(f).xShmMap) return SQLITE_IOERR_SHMMAP;
    return real(f).xShmMap(f->real, page, pageSize, extend, out);
}
int fileShmLock(sqlite3_file* p, int offset, int n, int flags) {
    File* f = of(p);
    if (real(f).iVersion < 2 || !real(f).xShmLock) return SQLITE_IOERR_SHMLOCK;
    return real(f).xShmLock(f->real, offset, n, flags);
}
void fileShmBarrier(sqlite3_file* p) {
    File* f = of(p);
    if (real(f).iVersion >= 2 && real(f).xShmBarrier) real(f).xShmBarrier(f->real);
}
int fileShmUnmap(sqlite3_file* p, int deleteFlag) {
    File* f = of(p);
    if (real(f).iVersion < 2 || !real(f).xShmUnmap) return SQLITE_OK;
    return real(f).xShmUnmap(f->real, deleteFlag);
}
int fileFetch(sqlite3_file* p, sqlite3_int64 offset, int amount, void** out) {
    File* f = of(p);
    *out = nullptr;
    if (const int rc = release(f); rc != SQLITE_OK) return rc;
    if (real(f).iVersion < 3 || !real(f).xFetch) return SQLITE_OK;  // no mapping: SQLite reads instead
    return real(f).xFetch(f->real, offset, amount, out);
}
int fileUnfetch(sqlite3_file* p, sqlite3_int64 offset, void* mapped) {
    File* f = of(p);
    if (real(f).iVersion < 3 || !real(f).xUnfetch) return SQLITE_OK;
    return real(f).xUnfetch(f->real, offset, mapped);
}

const sqlite3_io_methods kMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* p, int flags, int* outFlags) {
    File* f = of(p);
    // SQLite hands over raw memory; zeroing it means no header is held and the join buffer starts
    // null, which the first realloc treats as a fresh allocation.
    std::memset(f, 0, sizeof(File));
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(p) + kRealOffset);
    const int rc = g_system->xOpen(g_system, name, f->real, flags, outFlags);
    // SQLite closes a file only when its methods are set, so a failed open leaves none.
    if (rc != SQLITE_OK || !f->real->pMethods) {
        // With null methods in the wrapper SQLite will not call close, so a half-opened system
        // file has to be closed here.
        if (f->real->pMethods) f->real->pMethods->xClose(f->real);
        f->base.pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    // Only files opened as a write-ahead log ever hold a header; databases and journals are
    // written directly.
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

}  // namespace

// Registration is tried once per process: after a failure, later calls return null as well.
const char* logVfsName() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        if (sqlite3_initialize() != SQLITE_OK) return;
        g_system = sqlite3_vfs_find(nullptr);
        if (!g_system) return;
        // The system layer's own methods serve the rest: they take this layer for theirs and read
        // nothing of it but what was copied.
        g_vfs = *g_system;
        // A lower system version is kept, so SQLite never calls entries the system layer lacks.
        g_vfs.iVersion = std::min(g_system->iVersion, 3);
        // SQLite allocates this many bytes per open file, enough for File, its padding and the
        // system's object.
        g_vfs.szOsFile = kRealOffset + g_system->szOsFile;
        g_vfs.pNext = nullptr;
        g_vfs.zName = "oxbrine-log";
        g_vfs.xOpen = vfsOpen;
        // The 0 keeps the system layer as the default, so only connections that ask for this name
        // use it.
        registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    });
    return registered ? g_vfs.zName : nullptr;
}

}  // namespace engine::prefs
