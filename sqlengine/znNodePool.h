// Memory for syntax-tree objects. A parse makes, and the end of a tree frees, hundreds of small
// objects at a time, and the general allocator spends much of a parse on exactly these. Free
// lists per size and per thread serve them instead.
//
// Each thread has a pool of its own, made of 64 KB chunks that know their pool. A block freed
// on its pool's thread waits there for the next object of its size; a block freed on another
// thread (a tree may die on another thread than the one that made it) goes back to its own
// pool through a lock-free list that the pool takes over when it runs short. When a thread ends,
// its pool is given back to the system as soon as its last block is freed, wherever that
// happens. So a pool never holds more than its thread's largest working set, whatever the
// pattern of threads; a few chunks of ended pools are kept for the next threads. Under AddressSanitizer objects come from the general allocator, so that
// misuse of a freed node is still caught.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace znpool {

[[gnu::malloc, gnu::returns_nonnull]] void* Allocate(std::size_t size);
void Release(void* block, std::size_t size) noexcept;
// False where objects come from the general allocator (sanitizer builds).
bool Pooling();

// Pools whose memory is still held: one per thread that has made a tree object and is still
// running, plus ended threads' pools that still have live blocks. For tests and diagnostics.
long LivePools();

// Chunks of pools that have gone, kept for the pools of threads still to come so that their
// first trees go into memory already mapped; never more than KeptChunks.
inline constexpr int KeptChunks = 4;
int StockedChunks();

// A standard allocator over the pool, for the small buffers tree and model objects own (the
// parts of a name, lists of children): they come and go with their objects, dozens per parse,
// and the general allocator costs several times the pool on them.
template <class T>
struct TAllocator {
    using value_type = T;
    TAllocator() noexcept = default;
    template <class U>
    TAllocator(const TAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(Allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { Release(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const TAllocator<U>&) const noexcept {
        return true;
    }
};

// A list whose buffer lives in the pool.
template <class T>
using TVector = std::vector<T, TAllocator<T>>;

}  // namespace znpool
