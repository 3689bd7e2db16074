// Counts heap allocations in a benchmark binary (include in exactly one translation unit): every call of
// malloc and its kin, so that the libraries' own (Bullet's, SQLite's) count as well as operator new.
// Under the address sanitizer, which owns malloc, only operator new is counted.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long long> g_allocations{0};
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCountsMalloc = false;
#else
inline constexpr bool kCountsMalloc = true;
#endif
inline void counted() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace bench

#if defined(__SANITIZE_ADDRESS__)

void* operator new(std::size_t n) {
    bench::counted();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    bench::counted();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    bench::counted();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    bench::counted();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    bench::counted();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    bench::counted();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    bench::counted();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    bench::counted();
    void* p = __libc_memalign(alignment, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}

// Through malloc, which counts.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

#endif

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
