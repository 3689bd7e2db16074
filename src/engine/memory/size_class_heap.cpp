#include "engine/memory/size_class_heap.hpp"

#include <LinearMath/btAlignedAllocator.h>
#include <pthread.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define OXBRINE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define OXBRINE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define OXBRINE_POISON(p, n) ((void)(p), (void)(n))
#define OXBRINE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {
namespace {

constexpr uint32_t kMagic = 0x0b71e5a5;
constexpr uint32_t kFreeMagic = 0x0b71f4ee;  // a block on its free list: freeing it again is refused
constexpr uint32_t kLarge = 0xffff;
constexpr uint32_t kReserved = 0xfffe;  // past the classes, cut from the reserve: kept when freed
constexpr uint64_t kSizeBits = (uint64_t(1) << 48) - 1;

// Just before every block. A free block's `link` is the next free one; a block from the system keeps its
// size there, and `offset` is how far the block lies past what malloc returned.
struct Header {
    uint32_t index;
    uint32_t magic;
    union {
        void* link;
        uint64_t size;
    };
    uint32_t offset() const { return uint32_t(size >> 48); }
};
static_assert(sizeof(Header) == SizeClassHeap::kAlignment);

constexpr size_t classSize(int index) {
    if (index < 8) return size_t(index + 1) * 16;
    const int p = 7 + (index - 8) / 4, k = (index - 8) % 4;
    return size_t(5 + k) << (p - 2);
}
static_assert(classSize(SizeClassHeap::kClassCount - 1) == SizeClassHeap::kLargest);

int classOf(size_t bytes) {
    if (bytes <= 128) return bytes == 0 ? 0 : int((bytes + 15) / 16) - 1;
    const size_t m = bytes - 1;
    const int p = int(std::bit_width(m)) - 1;
    return 8 + (p - 7) * 4 + int((m >> (p - 2)) & 3);
}

Header* headerOf(const void* block) {
    auto* h = reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(block)) - sizeof(Header));
    if (h->magic != kMagic) {
        std::fprintf(stderr, "SizeClassHeap: %p is not a block of a heap%s\n", block,
                     h->magic == kFreeMagic ? " in use (freed already)" : "");
        std::abort();
    }
    return h;
}

constexpr size_t roundToAlignment(size_t bytes) {
    return (bytes + SizeClassHeap::kAlignment - 1) & ~(SizeClassHeap::kAlignment - 1);
}

// A kept block links to the next through its first word, which is poisoned with the rest of it.
void* keptNext(Header* h) {
    void** word = reinterpret_cast<void**>(h + 1);
    OXBRINE_UNPOISON(word, sizeof(void*));
    void* next = *word;
    OXBRINE_POISON(word, sizeof(void*));
    return next;
}
void setKeptNext(Header* h, void* next) {
    void** word = reinterpret_cast<void**>(h + 1);
    OXBRINE_UNPOISON(word, sizeof(void*));
    *word = next;
    OXBRINE_POISON(word, sizeof(void*));
}

// The lock of a class: held for a few instructions, contended only by SQLite's checkpoint thread.
void lock(std::atomic_flag& f) {
    while (f.test_and_set(std::memory_order_acquire))
        while (f.test(std::memory_order_relaxed)) __builtin_ia32_pause();
}
void unlock(std::atomic_flag& f) {
    f.clear(std::memory_order_release);
}
struct Hold {
    explicit Hold(std::atomic_flag& f) : f_(f) { lock(f_); }
    ~Hold() { unlock(f_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    std::atomic_flag& f_;
};

}  // namespace

SizeClassHeap::~SizeClassHeap() {
    for (Class& c : classes_)
        while (void* slab = c.slabs) {
            c.slabs = *static_cast<void**>(slab);
            std::free(slab);
        }
    // Slabs and kept blocks cut from the reserve go with it.
    OXBRINE_UNPOISON(reserve_, reserveSize_);
    std::free(reserve_);
}

bool SizeClassHeap::reserve(size_t bytes) {
    bytes = roundToAlignment(bytes);
    Hold hold(largeLock_);
    if (reserve_ || bytes == 0) return false;
    reserve_ = static_cast<char*>(std::malloc(bytes));
    if (!reserve_) return false;
    OXBRINE_POISON(reserve_, bytes);
    reserveSize_ = bytes;
    ++large_.systemAllocations;
    large_.bytes += bytes;
    return true;
}

char* SizeClassHeap::cut(size_t bytes) {
    bytes = roundToAlignment(bytes);
    if (reserveSize_ - reserveUsed_ < bytes) return nullptr;
    char* piece = reserve_ + reserveUsed_;
    reserveUsed_ += bytes;
    OXBRINE_UNPOISON(piece, bytes);
    return piece;
}

void* SizeClassHeap::takeKept(size_t bytes) {
    Header *best = nullptr, *bestBefore = nullptr;
    for (Header *h = static_cast<Header*>(kept_), *before = nullptr; h;
         before = h, h = static_cast<Header*>(keptNext(h))) {
        const size_t room = h->size & kSizeBits;
        if (room >= bytes && (!best || room < (best->size & kSizeBits))) {
            best = h;
            bestBefore = before;
        }
    }
    if (!best) return nullptr;
    void* next = keptNext(best);
    if (bestBefore) {
        setKeptNext(bestBefore, next);
    } else {
        kept_ = next;
    }
    return best;
}

size_t SizeClassHeap::roundUp(size_t bytes) {
    return bytes <= kLargest ? classSize(classOf(bytes)) : (bytes + kAlignment - 1) & ~(kAlignment - 1);
}

size_t SizeClassHeap::usableSize(const void* block) {
    const Header* h = headerOf(block);
    return h->index == kLarge || h->index == kReserved ? size_t(h->size & kSizeBits)
                                                       : classSize(int(h->index));
}

bool SizeClassHeap::refill(int index, Class& c) {
    // A slab holds up to 256 blocks and about 16 kB, at least one block; the first 16 bytes link the slabs.
    const size_t block = sizeof(Header) + classSize(index);
    const size_t count = std::clamp<size_t>((size_t(16) << 10) / block, 1, 256);
    const size_t bytes = kAlignment + count * block;
    char* slab;
    {
        Hold hold(largeLock_);
        slab = cut(bytes);
    }
    if (!slab) {
        slab = static_cast<char*>(std::malloc(bytes));
        if (!slab) return false;
        *reinterpret_cast<void**>(slab) = c.slabs;
        c.slabs = slab;
        ++c.systemAllocations;
        c.bytes += bytes;
    }
    for (size_t i = count; i-- > 0;) {
        auto* h = reinterpret_cast<Header*>(slab + kAlignment + i * block);
        h->index = uint32_t(index);
        h->magic = kFreeMagic;
        h->link = c.free;
        OXBRINE_POISON(h + 1, classSize(index));
        c.free = h;
    }
    return true;
}

void* SizeClassHeap::allocate(size_t bytes, size_t alignment) {
    if (alignment == 0) alignment = kAlignment;
    if (bytes <= kLargest && alignment <= kAlignment) {
        const int index = classOf(bytes);
        Class& c = classes_[index];
        Header* h;
        {
            Hold hold(c.lock);
            if (!c.free && !refill(index, c)) return nullptr;
            h = static_cast<Header*>(c.free);
            c.free = h->link;
            h->magic = kMagic;
            ++c.allocations;
            ++c.inUse;
        }
        OXBRINE_UNPOISON(h + 1, classSize(index));
        return h + 1;
    }
    // Past the classes: a kept block that fits, else one cut from the reserve while it has room.
    const size_t size = roundToAlignment(bytes);
    if (alignment <= kAlignment && bytes < (uint64_t(1) << 48)) {
        Header* h;
        {
            Hold hold(largeLock_);
            h = static_cast<Header*>(takeKept(size));
            if (!h)
                if (char* piece = cut(kAlignment + size)) {
                    h = reinterpret_cast<Header*>(piece);
                    h->index = kReserved;
                    h->size = uint64_t(size) | (uint64_t(kAlignment) << 48);
                }
            if (h) {
                h->magic = kMagic;
                ++large_.allocations;
                ++large_.inUse;
            }
        }
        if (h) {
            OXBRINE_UNPOISON(h + 1, size_t(h->size & kSizeBits));
            return h + 1;
        }
    }
    // Else the system's: the block lies `offset` bytes into what it gives, which keeps its alignment
    // and leaves room for the header.
    const size_t offset = std::max(alignment, kAlignment);
    if (offset > 0xffff || size >= (uint64_t(1) << 48)) return nullptr;
    void* raw = nullptr;
    if (offset == kAlignment) {
        raw = std::malloc(offset + size);
    } else if (::posix_memalign(&raw, offset, offset + size) != 0) {
        raw = nullptr;
    }
    if (!raw) return nullptr;
    char* block = static_cast<char*>(raw) + offset;
    auto* h = reinterpret_cast<Header*>(block) - 1;
    h->index = kLarge;
    h->magic = kMagic;
    h->size = uint64_t(size) | (uint64_t(offset) << 48);
    {
        Hold hold(largeLock_);
        ++large_.allocations;
        ++large_.systemAllocations;
        ++large_.inUse;
        large_.bytes += offset + size;
    }
    return block;
}

void SizeClassHeap::deallocate(void* block) {
    if (!block) return;
    Header* h = headerOf(block);
    if (h->index == kReserved) {
        const size_t room = usableSize(block);
        Hold hold(largeLock_);
        h->magic = kFreeMagic;
        setKeptNext(h, kept_);
        OXBRINE_POISON(block, room);
        kept_ = h;
        --large_.inUse;
        return;
    }
    if (h->index == kLarge) {
        const size_t offset = h->offset(), size = usableSize(block);
        h->magic = 0;
        {
            Hold hold(largeLock_);
            --large_.inUse;
            large_.bytes -= offset + size;
        }
        std::free(static_cast<char*>(block) - offset);
        return;
    }
    Class& c = classes_[h->index];
    OXBRINE_POISON(block, classSize(int(h->index)));
    Hold hold(c.lock);
    h->magic = kFreeMagic;
    h->link = c.free;
    c.free = h;
    --c.inUse;
}

void* SizeClassHeap::reallocate(void* block, size_t bytes) {
    if (!block) return allocate(bytes);
    const size_t had = usableSize(block);
    if (roundUp(bytes) == had) return block;
    void* moved = allocate(bytes);
    if (!moved) return nullptr;
    std::memcpy(moved, block, std::min(had, bytes));
    deallocate(block);
    return moved;
}

SizeClassHeap::Stats SizeClassHeap::stats() {
    Stats s;
    auto add = [&s](const Counts& c) {
        s.allocations += c.allocations;
        s.systemAllocations += c.systemAllocations;
        s.bytesFromSystem += c.bytes;
        s.inUse += c.inUse;
    };
    for (Class& c : classes_) {
        Hold hold(c.lock);
        add(c);
    }
    Hold hold(largeLock_);
    add(large_);
    return s;
}

void SizeClassHeap::lockAll() {
    for (Class& c : classes_) lock(c.lock);
    lock(largeLock_);
}

void SizeClassHeap::unlockAll() {
    unlock(largeLock_);
    for (Class& c : classes_) unlock(c.lock);
}

namespace {

// A heap that never goes away, so neither do its blocks while the library's statics live; one per library.
enum class Library { Bullet, Sqlite };
template <Library>
SizeClassHeap& lastingHeap() {
    alignas(SizeClassHeap) static unsigned char storage[sizeof(SizeClassHeap)];
    static SizeClassHeap* heap = new (storage) SizeClassHeap;
    return *heap;
}
SizeClassHeap& bulletHeap() {
    return lastingHeap<Library::Bullet>();
}
SizeClassHeap& sqliteHeap() {
    return lastingHeap<Library::Sqlite>();
}

void* bulletAllocAligned(size_t bytes, int alignment) {
    return bulletHeap().allocate(bytes, size_t(std::max(alignment, 1)));
}
void* bulletAlloc(size_t bytes) {
    return bulletHeap().allocate(bytes);
}
void bulletFree(void* block) {
    bulletHeap().deallocate(block);
}

void* sqliteMalloc(int bytes) {
    return sqliteHeap().allocate(size_t(bytes));
}
void sqliteFree(void* block) {
    sqliteHeap().deallocate(block);
}
void* sqliteRealloc(void* block, int bytes) {
    return sqliteHeap().reallocate(block, size_t(bytes));
}
int sqliteSize(void* block) {
    return block ? int(SizeClassHeap::usableSize(block)) : 0;
}
int sqliteRoundup(int bytes) {
    return int(SizeClassHeap::roundUp(size_t(bytes)));
}
int sqliteInit(void*) {
    return SQLITE_OK;
}
void sqliteShutdown(void*) {}

bool install() {
    ::pthread_atfork(
        [] {
            bulletHeap().lockAll();
            sqliteHeap().lockAll();
        },
        [] {
            sqliteHeap().unlockAll();
            bulletHeap().unlockAll();
        },
        [] {
            sqliteHeap().unlockAll();
            bulletHeap().unlockAll();
        });
    // Set aside whole before the first block: a headless game of 1 000 shots takes about 1.8 MB of
    // Bullet's (a world's pools, 1.1 MB, and 0.7 MB of slabs, some first asked for well into play) and
    // about 0.6 MB of SQLite's. What a run never touches is never mapped.
    bulletHeap().reserve(size_t(4) << 20);
    sqliteHeap().reserve(size_t(1) << 20);
    btAlignedAllocSetCustomAligned(bulletAllocAligned, bulletFree);
    btAlignedAllocSetCustom(bulletAlloc, bulletFree);
    static const sqlite3_mem_methods methods = {sqliteMalloc,  sqliteFree, sqliteRealloc,  sqliteSize,
                                                sqliteRoundup, sqliteInit, sqliteShutdown, nullptr};
    // Refused once SQLite is initialised: it then keeps the system's malloc, for the whole process.
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}

[[maybe_unused]] const LibraryHeaps installedBeforeMain = libraryHeaps();

}  // namespace

LibraryHeaps libraryHeaps() {
    static const bool sqliteInstalled = install();
    return {bulletHeap(), sqliteHeap(), sqliteInstalled};
}

}  // namespace engine
