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
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZN_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZN_POOL_OFF 1
#endif
#endif

namespace znpool {

#ifdef ZN_POOL_OFF
[[gnu::malloc, gnu::returns_nonnull]] void* Allocate(std::size_t size);
void Release(void* block, std::size_t size) noexcept;
#else
// What the inline fast paths below see of the pool; the rest is the pool file's own.
namespace detail {

inline constexpr std::size_t Granule = 16;  // keeps every block aligned for any node
inline constexpr std::size_t MaxPooled = 512;
inline constexpr std::size_t ClassCount = MaxPooled / Granule;
inline constexpr std::size_t ChunkSize = std::size_t{64} * 1024;

struct TFreeBlock {
    TFreeBlock* Next;
};

// The owner thread's half of a pool: its free lists and its count of blocks handed out.
struct TPoolHead {
    TFreeBlock* Free[ClassCount] = {};
    // Blocks handed out minus blocks the owner took back itself.
    long long Live = 0;
};

// The first granule of every chunk.
struct alignas(Granule) TChunkHeader {
    TPoolHead* Owner;
    TChunkHeader* Next;  // the pool's chunks, newest first
};

constexpr std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / Granule; }

inline TChunkHeader* ChunkOf(void* block) {
    return reinterpret_cast<TChunkHeader*>(reinterpret_cast<std::uintptr_t>(block) &
                                           ~std::uintptr_t{ChunkSize - 1});
}

// The running thread's pool; trivially destructible and constant-initialised, so the fast
// paths read it without a guard or a call.
extern constinit thread_local TPoolHead* Current;

[[gnu::malloc, gnu::returns_nonnull]] void* AllocateSlow(std::size_t size);
void ReleaseSlow(void* block, std::size_t size) noexcept;

}  // namespace detail

// Inline: a parse makes and frees hundreds of objects, most of a size known where they are
// made, and the common case is a pop or a push on the thread's own free list.
[[gnu::malloc, gnu::returns_nonnull]] inline void* Allocate(std::size_t size) {
    using namespace detail;
    if (size <= MaxPooled) {
        if (TPoolHead* pool = Current) {
            const std::size_t index = ClassOf(size);
            if (TFreeBlock* block = pool->Free[index]) {
                pool->Free[index] = block->Next;
                ++pool->Live;
                return block;
            }
        }
    }
    return AllocateSlow(size);
}

inline void Release(void* block, std::size_t size) noexcept {
    using namespace detail;
    if (block != nullptr && size <= MaxPooled) {
        TPoolHead* owner = ChunkOf(block)->Owner;
        if (owner == Current) {
            const std::size_t index = ClassOf(size);
            auto* freed = static_cast<TFreeBlock*>(block);
            freed->Next = owner->Free[index];
            owner->Free[index] = freed;
            --owner->Live;
            return;
        }
    }
    ReleaseSlow(block, size);
}
#endif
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
