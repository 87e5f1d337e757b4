// The node pool: per-thread pools of 4 KB pages, each page serving one block size at a time
// from its own free list and then from its untouched end, so the page (and with it the owning
// pool) of any block is found by masking its address. Blocks freed by other threads go onto the
// owner's lock-free list; a pool whose thread has ended is freed by whichever release gives
// back its last block.
#include "sqlengine/znNodePool.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace znpool {

namespace {
std::atomic<long> PoolCount{0};
}  // namespace

long LivePools() { return PoolCount.load(std::memory_order_acquire); }

#ifdef ZN_POOL_OFF

void* Allocate(std::size_t size) { return ::operator new(size); }
void Release(void* block, std::size_t) noexcept { ::operator delete(block); }
bool Pooling() { return false; }
int StockedChunks() { return 0; }
std::size_t ThreadPoolBytes() { return 0; }

#else

using namespace detail;

constinit thread_local TPoolHead* detail::Current = nullptr;

namespace {

constexpr std::size_t CacheLine = 64;
constexpr std::size_t PagesPerChunk = ChunkSize / PageSize;

// The free lists and Live counts of the pages (and the lists below) are the owner thread's
// only (or under SharedMutex for the shared pool); blocks given back by other threads are
// counted in RemoteFreed instead, so nothing the owner does needs an atomic operation.
struct TPool : TPoolHead {
    // Pages of each size that have room again, and pages with no block out, of any size.
    TPage* Partial[ClassCount] = {};
    TPage* Empty = nullptr;
    // The newest chunk's pages not yet used, from FreshNext to FreshEnd.
    char* FreshNext = nullptr;
    char* FreshEnd = nullptr;
    std::vector<void*> Chunks;  // oldest first

    // Blocks other threads gave back and the pool took onto its pages again (owner only).
    long long TakenRemote = 0;

    // Written by other threads: kept off the owner's cache lines. One list for every size, so
    // the pool takes back all of them whenever it runs short, whatever size it is short of.
    alignas(CacheLine) std::atomic<TFreeBlock*> Remote{nullptr};
    // Blocks other threads have given back, counted by them after the push and never by the
    // owner, so it only grows while the thread runs. When the thread ends it subtracts every
    // block it ever handed out that other threads may still give back (the live ones and the
    // ones it took back), and the release that brings the count to zero frees the pool.
    alignas(CacheLine) std::atomic<long long> RemoteFreed{0};

    TPool() {
        for (TPage*& page : Carving) page = &NoPage;
    }
    // Blocks handed out and not taken back by the owner (those other threads freed included).
    long long Live() const {
        long long live = 0;
        for (void* chunk : Chunks) {
            char* end = static_cast<char*>(chunk) + ChunkSize;
            if (chunk == Chunks.back()) end = FreshNext;
            for (char* page = static_cast<char*>(chunk); page < end; page += PageSize)
                live += reinterpret_cast<TPage*>(page)->Live;
        }
        return live;
    }
};

// The running thread's pool as the pool file sees it (Current is its head).
TPool* CurrentPool() { return static_cast<TPool*>(Current); }
// Set once the thread's pool has been let go: objects made after that (by other thread-local
// objects' destructors) come from the shared pool.
thread_local bool ThreadEnded = false;

TPool* NewPool() {
    PoolCount.fetch_add(1, std::memory_order_relaxed);
    return new TPool;
}

// Chunks of pools that have gone, kept for the next pools: a thread's first parse then writes
// into memory that is mapped and touched already instead of mapping a chunk and faulting in
// its pages. The stock is bounded, so what it keeps does not grow with the number of threads.
struct TStockedChunk {
    TStockedChunk* Next;
};
std::mutex ChunkStockMutex;
TStockedChunk* ChunkStock = nullptr;
int ChunkStockCount = 0;

void* NewChunk() {
    {
        const std::lock_guard<std::mutex> lock(ChunkStockMutex);
        if (TStockedChunk* chunk = ChunkStock) {
            ChunkStock = chunk->Next;
            --ChunkStockCount;
            return chunk;
        }
    }
    return ::operator new(ChunkSize, std::align_val_t{PageSize});
}

void DestroyPool(TPool* pool) noexcept {
    std::size_t kept = 0;
    {
        const std::lock_guard<std::mutex> lock(ChunkStockMutex);
        for (; kept < pool->Chunks.size() && ChunkStockCount < KeptChunks; ++kept) {
            auto* chunk = static_cast<TStockedChunk*>(pool->Chunks[kept]);
            chunk->Next = ChunkStock;
            ChunkStock = chunk;
            ++ChunkStockCount;
        }
    }
    for (std::size_t i = kept; i < pool->Chunks.size(); ++i)
        ::operator delete(pool->Chunks[i], std::align_val_t{PageSize});
    delete pool;
    PoolCount.fetch_sub(1, std::memory_order_release);
}

// Lets the thread's pool go when the thread ends.
struct TPoolExit {
    ~TPoolExit() {
        TPool* pool = CurrentPool();
        Current = nullptr;
        ThreadEnded = true;
        if (!pool) return;
        // Every block handed out comes back through exactly one remote release unless the
        // owner took it back itself: the live ones, and the ones other threads already gave.
        const long long owed = pool->Live() + pool->TakenRemote;
        if (pool->RemoteFreed.fetch_sub(owed, std::memory_order_acq_rel) == owed)
            DestroyPool(pool);
    }
};

// Serves threads whose own pool has already gone; never freed.
std::mutex SharedMutex;
TPool* SharedPool() {
    static TPool* pool = NewPool();
    return pool;
}

std::size_t ClassOfPage(const TPage* page) { return ClassOf(page->Bytes); }

void Unlink(TPage*& head, TPage* page) noexcept {
    if (page->Prev)
        page->Prev->Next = page->Next;
    else
        head = page->Next;
    if (page->Next) page->Next->Prev = page->Prev;
}

// A block is back on a page of pool (pushed, Live counted down below Watch): a page with no
// block out any more serves any size again, and a full page with room enough rejoins its size's
// list. The page a size is served from keeps its freed blocks, so it is never watched.
void Released(TPool& pool, TPage* page) noexcept {
    if (page->Live == 0) {
        if (page->State == TPageState::Partial) Unlink(pool.Partial[ClassOfPage(page)], page);
        page->State = TPageState::Empty;
        page->Watch = 0;
        page->Next = pool.Empty;
        pool.Empty = page;
        return;
    }
    // A full page: it would be left again at once with a block or two free.
    TPage*& head = pool.Partial[ClassOfPage(page)];
    page->State = TPageState::Partial;
    page->Watch = 1;
    page->Prev = nullptr;
    page->Next = head;
    if (head) head->Prev = page;
    head = page;
}

void ReleaseOwn(TPool& pool, void* block) noexcept {
    TPage* page = PageOf(block);
    auto* freed = static_cast<TFreeBlock*>(block);
    freed->Next = page->Free;
    page->Free = freed;
    if (--page->Live < page->Watch) Released(pool, page);
}

// Puts the blocks other threads gave back, of every size, onto their pages: pages they empty
// serve any size again.
void TakeRemote(TPool& pool) noexcept {
    if (pool.Remote.load(std::memory_order_relaxed) == nullptr) return;
    TFreeBlock* block = pool.Remote.exchange(nullptr, std::memory_order_acquire);
    long long taken = 0;
    for (; block; ++taken) {
        TFreeBlock* next = block->Next;
        ReleaseOwn(pool, block);
        block = next;
    }
    pool.TakenRemote += taken;
}

TPage* FreshPage(TPool& pool) {
    if (pool.FreshNext == pool.FreshEnd) {
        // Room first: a failure must not lose the chunk.
        if (pool.Chunks.size() == pool.Chunks.capacity())
            pool.Chunks.reserve(pool.Chunks.size() * 2 + 8);
        char* chunk = static_cast<char*>(NewChunk());
        pool.Chunks.push_back(chunk);
        pool.FreshNext = chunk;
        pool.FreshEnd = chunk + ChunkSize;
    }
    auto* page = reinterpret_cast<TPage*>(pool.FreshNext);
    pool.FreshNext += PageSize;
    page->Owner = &pool;  // the head, which the pool begins with
    page->Live = 0;
    return page;
}

// The page a class is served from next: one of its own with room, else an empty or a fresh one.
TPage* NextPage(TPool& pool, std::size_t index) {
    TPage* page = pool.Partial[index];
    if (page) {
        Unlink(pool.Partial[index], page);
    } else {
        if ((page = pool.Empty)) pool.Empty = page->Next;
        else page = FreshPage(pool);
        page->Free = nullptr;
        page->Cursor = PageHeader;
        page->Bytes = static_cast<std::uint16_t>((index + 1) * Granule);
    }
    page->State = TPageState::Carving;
    page->Watch = 0;
    page->Prev = page->Next = nullptr;
    return page;
}

void* Carve(TPool& pool, std::size_t index) {
    TakeRemote(pool);
    TPage* page = pool.Carving[index];
    if (!page->Free && page->Cursor + page->Bytes > PageSize) {
        // First the next page: when no memory is left, this one stays the page carved from.
        TPage* next = NextPage(pool, index);
        if (page != &NoPage) {
            // It serves again once a quarter of its blocks are back.
            page->State = TPageState::Full;
            const int carved = (page->Cursor - PageHeader) / page->Bytes;
            page->Watch = static_cast<std::uint16_t>(carved - (carved + 3) / 4 + 1);
        }
        page = pool.Carving[index] = next;
    }
    ++page->Live;
    if (TFreeBlock* block = page->Free) {
        page->Free = block->Next;
        return block;
    }
    void* fresh = reinterpret_cast<char*>(page) + page->Cursor;
    page->Cursor = static_cast<std::uint16_t>(page->Cursor + page->Bytes);
    return fresh;
}

void* CarveForThread(std::size_t index) {
    if (TPool* pool = CurrentPool()) return Carve(*pool, index);
    if (ThreadEnded) {
        const std::lock_guard<std::mutex> lock(SharedMutex);
        return Carve(*SharedPool(), index);
    }
    thread_local TPoolExit exitHandler;
    TPool* pool = NewPool();
    Current = pool;
    return Carve(*pool, index);
}

void ReleaseRemote(TPool* owner, void* block) noexcept {
    auto* freed = static_cast<TFreeBlock*>(block);
    std::atomic<TFreeBlock*>& list = owner->Remote;
    freed->Next = list.load(std::memory_order_relaxed);
    while (!list.compare_exchange_weak(freed->Next, freed, std::memory_order_release,
                                       std::memory_order_relaxed)) {
    }
    // Counted only after the push, and nothing of the pool is touched after the count: the
    // count reaches zero only once the thread has ended and subtracted what it handed out, and
    // then this was the last block.
    if (owner->RemoteFreed.fetch_add(1, std::memory_order_acq_rel) == -1) DestroyPool(owner);
}

}  // namespace

bool Pooling() { return true; }

int StockedChunks() {
    const std::lock_guard<std::mutex> lock(ChunkStockMutex);
    return ChunkStockCount;
}

std::size_t ThreadPoolBytes() {
    const TPool* pool = CurrentPool();
    return pool ? pool->Chunks.size() * ChunkSize : 0;
}

// What the inline Allocate leaves: a large block, an empty free list or no pool yet.
void* detail::AllocateSlow(std::size_t size) {
    if (size > MaxPooled) return ::operator new(size);
    return CarveForThread(ClassOf(size));
}

// What the inline Release leaves: nothing, a large block, or a block of another thread's pool.
void detail::ReleaseSlow(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size > MaxPooled) {
        ::operator delete(block);
        return;
    }
    ReleaseRemote(static_cast<TPool*>(PageOf(block)->Owner), block);
}

void detail::PageReleased(TPage* page) noexcept {
    Released(*static_cast<TPool*>(page->Owner), page);
}

#endif

}  // namespace znpool
