// SizeClassHeap: memory for the libraries that allocate during play (Bullet, SQLite), kept on free lists by
// size class so that steady play takes nothing from malloc. A block freed goes back to its class's list and
// is handed out again; memory is never returned to the system while the heap lives.
//
// Requests up to kLargest bytes with an alignment up to kAlignment are served from classes (16-byte steps
// to 128, then four per power of two); others fall through to the system heap, one malloc each. Every
// block carries a 16-byte header naming its class, so deallocate() needs no size. Thread-safe: each class
// has its own lock (SQLite checkpoints on a thread of its own).
//
// A heap may set memory aside ahead (reserve()): slabs and blocks past the classes are then cut from it
// while it lasts, so that a library reaching a new peak in play (Bullet's solver arrays on a crowded
// field) takes nothing from malloc. A block past the classes cut from it is kept for the next such
// request when freed (the best fitting one is taken); those from the system still go back at once.
//
// libraryHeaps() are the process's two heaps, installed as Bullet's allocator (btAlignedAllocSetCustom and
// btAlignedAllocSetCustomAligned) and SQLite's (SQLITE_CONFIG_MALLOC) before main runs, by a static
// initialiser in size_class_heap.cpp: before the first Bullet object and before SQLite is initialised, so
// no block is ever freed by another allocator than the one that made it. Both hooks are process-wide and
// never uninstalled; the heaps are never destroyed (Bullet's own statics free their memory at exit).
// Nothing else may set those hooks. Under the address sanitizer, free blocks are poisoned, so a use after
// free in either library is still caught.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace engine {

class SizeClassHeap {
public:
    static constexpr size_t kAlignment = 16;
    static constexpr size_t kLargest = size_t(64) << 10;
    static constexpr int kClassCount = 44;

    SizeClassHeap() = default;
    // Returns the slabs to the system: only for a heap none of whose blocks is still in use.
    ~SizeClassHeap();
    SizeClassHeap(const SizeClassHeap&) = delete;
    SizeClassHeap& operator=(const SizeClassHeap&) = delete;

    // Sets `bytes` aside in one piece from the system, for the slabs and blocks past the classes to come;
    // the system maps its pages only as they are first used. Once per heap; false when it was done
    // already or the system is out of memory.
    bool reserve(size_t bytes);

    // Null only when the system is out of memory. `alignment` is a power of two; 0 means kAlignment.
    void* allocate(size_t bytes, size_t alignment = kAlignment);
    // Takes a block of this heap, or null.
    void deallocate(void* block);
    // As realloc: the block itself while the new size falls in its class; `block` null allocates.
    void* reallocate(void* block, size_t bytes);
    // What the block can hold: its class's size, or the size asked for a block from the system.
    static size_t usableSize(const void* block);
    // The usable size a request of `bytes` gets.
    static size_t roundUp(size_t bytes);

    struct Stats {
        uint64_t allocations = 0;        // blocks handed out
        uint64_t systemAllocations = 0;  // mallocs: the reserve, slabs for the classes and blocks past them
        uint64_t bytesFromSystem = 0;    // the reserve, slabs, and blocks past the classes still in use
        uint64_t inUse = 0;              // blocks handed out and not freed
    };
    Stats stats();
    // Every lock, taken and given back around fork(), so that a child never finds one held by a thread
    // it does not have.
    void lockAll();
    void unlockAll();

private:
    struct Counts {
        uint64_t allocations = 0, systemAllocations = 0, bytes = 0, inUse = 0;
    };
    struct Class : Counts {
        std::atomic_flag lock;
        void* free = nullptr;   // headers of free blocks, linked through them
        void* slabs = nullptr;  // linked through their first word
    };
    bool refill(int index, Class& c);  // with c.lock held
    char* cut(size_t bytes);           // from the reserve, null when it has no such room; largeLock_ held
    void* takeKept(size_t bytes);      // the header of the best fitting kept block, or null; largeLock_ held

    Class classes_[kClassCount];
    std::atomic_flag largeLock_;  // also guards the reserve and the kept blocks
    Counts large_;                // blocks past the classes
    char* reserve_ = nullptr;
    size_t reserveSize_ = 0, reserveUsed_ = 0;
    void* kept_ = nullptr;  // headers of freed blocks past the classes cut from the reserve, linked
};

struct LibraryHeaps {
    SizeClassHeap& bullet;
    SizeClassHeap& sqlite;
    bool sqliteInstalled;  // false if SQLite was initialised before the heap could be installed
};
// Installs the heaps on first use (the static initialiser makes that use happen before main).
LibraryHeaps libraryHeaps();

}  // namespace engine
