// Memory for syntax-tree objects. A parse makes, and the end of a tree frees, hundreds of small
// objects at a time, and the general allocator spends much of a parse on exactly these. Pools
// per thread serve them instead.
//
// A pool is made of 4 KB pages, each serving one size at a time from a free list of its own and
// then from its untouched end. Keeping freed blocks with their page, not in one list per size,
// keeps what is made together close together after a large tree has gone: a list per size
// hands blocks back in the order they were freed, spread over all the memory the tree had, and
// every object of the next tree then lands on a line of its own. A page whose blocks are all
// back serves any size again.
//
// A block freed on its pool's thread goes back to its page; a block freed on another thread (a
// tree may die on another thread than the one that made it) goes back to its own pool through
// a lock-free list that the pool takes over, whatever sizes it holds, whenever it runs short of
// any size. When a thread ends, its pool is given back to the system as soon as its last block
// is freed, wherever that happens. So a pool holds no more than its thread's largest working
// set plus the blocks other threads gave back since it last ran short, whatever the pattern of
// threads; a few chunks of ended pools are kept for the next threads. Under AddressSanitizer
// objects come from the general allocator, so that misuse of a freed node is still caught.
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
inline constexpr std::size_t PageSize = 4096;
// Pages come from the system this many bytes at a time.
inline constexpr std::size_t ChunkSize = std::size_t{64} * 1024;

struct TFreeBlock {
    TFreeBlock* Next;
};

struct TPoolHead;

enum class TPageState : std::uint16_t {
    Carving,  // the page its size is served from
    Full,     // had little room when it was left
    Partial,  // has room again: in its size's list
    Empty,    // all its blocks are back: in the pool's list of empty pages
};

// The first bytes of every page.
struct alignas(Granule) TPage {
    TPoolHead* Owner;
    TFreeBlock* Free;      // blocks freed back to this page
    std::uint16_t Cursor;  // where the untouched end begins, from the page's start
    std::uint16_t Bytes;   // the block size it serves
    std::uint16_t Live;    // blocks handed out minus blocks the owner took back
    // A release that leaves Live below this changes the page's state: never for the page its
    // size is served from, at the last block for a page with room, and for a full page once
    // enough of it is free to serve its size again.
    std::uint16_t Watch;
    TPageState State;
    TPage* Prev;  // in its size's list of pages with room
    TPage* Next;  // in that list, or in the list of empty pages
};

inline constexpr std::uint16_t PageHeader = sizeof(TPage);
static_assert(sizeof(TPage) % Granule == 0 && PageSize % Granule == 0);

// The owner thread's half of a pool: the page each size is served from.
struct TPoolHead {
    TPage* Carving[ClassCount];
};

// Stands for "no page yet" in a fresh pool: no free block and no room, so the first block of
// each size takes the slow path.
inline constinit TPage NoPage{nullptr, nullptr, std::uint16_t{PageSize}, std::uint16_t{Granule},
                              0, 0, TPageState::Full, nullptr, nullptr};

constexpr std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / Granule; }

inline TPage* PageOf(void* block) {
    return reinterpret_cast<TPage*>(reinterpret_cast<std::uintptr_t>(block) &
                                    ~std::uintptr_t{PageSize - 1});
}

// The running thread's pool; trivially destructible and constant-initialised, so the fast
// paths read it without a guard or a call.
extern constinit thread_local TPoolHead* Current;

[[gnu::malloc, gnu::returns_nonnull]] void* AllocateSlow(std::size_t size);
void ReleaseSlow(void* block, std::size_t size) noexcept;
// A block is back on its page, which now has no block out or enough room to serve again.
void PageReleased(TPage* page) noexcept;

}  // namespace detail

// Inline: a parse makes and frees hundreds of objects, most of a size known where they are
// made, and the common case is a pop, a push or a carve on a page of the thread's own.
[[gnu::malloc, gnu::returns_nonnull]] inline void* Allocate(std::size_t size) {
    using namespace detail;
    if (size <= MaxPooled) {
        if (TPoolHead* pool = Current) {
            const std::size_t index = ClassOf(size);
            // Known where the size is: the page serves exactly this many bytes.
            const std::size_t bytes = (index + 1) * Granule;
            TPage* page = pool->Carving[index];
            if (TFreeBlock* block = page->Free) {
                page->Free = block->Next;
                ++page->Live;
                return block;
            }
            if (page->Cursor <= PageSize - bytes) {
                void* fresh = reinterpret_cast<char*>(page) + page->Cursor;
                page->Cursor = static_cast<std::uint16_t>(page->Cursor + bytes);
                ++page->Live;
                return fresh;
            }
        }
    }
    return AllocateSlow(size);
}

inline void Release(void* block, std::size_t size) noexcept {
    using namespace detail;
    if (block != nullptr && size <= MaxPooled) {
        TPage* page = PageOf(block);
        if (page->Owner == Current) {
            auto* freed = static_cast<TFreeBlock*>(block);
            freed->Next = page->Free;
            page->Free = freed;
            if (--page->Live < page->Watch) PageReleased(page);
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

// Bytes the running thread's pool has taken from the system (0 without a pool). For tests.
std::size_t ThreadPoolBytes();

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
