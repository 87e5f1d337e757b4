// The node pool: per-thread free lists by size over 64 KB chunks aligned to their size, so the
// chunk (and with it the owning pool) of any block is found by masking its address. Blocks
// freed by other threads go onto the owner's lock-free lists; a pool whose thread has ended is
// freed by whichever release gives back its last block.
#include "sqlengine/znNodePool.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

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

#else

using namespace detail;

constinit thread_local TPoolHead* detail::Current = nullptr;

namespace {

constexpr std::size_t CacheLine = 64;

// The free lists and Live (the head) are the owner thread's only (or under SharedMutex for the
// shared pool); blocks given back by other threads are counted in RemoteFreed instead of Live,
// so Live needs no atomic operation.
struct TPool : TPoolHead {
    char* Cursor = nullptr;
    char* End = nullptr;
    TChunkHeader* Chunks = nullptr;

    // Written by other threads: kept off the owner's cache lines.
    alignas(CacheLine) std::atomic<TFreeBlock*> Remote[ClassCount] = {};
    // Blocks given back by other threads. When the thread ends, the pool's Live is subtracted:
    // from then on the counter is minus the number of live blocks, and the release that brings
    // it to zero frees the pool.
    alignas(CacheLine) std::atomic<long long> RemoteFreed{0};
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
std::mutex ChunkStockMutex;
TChunkHeader* ChunkStock = nullptr;  // chained through Next
int ChunkStockCount = 0;

void* NewChunk() {
    {
        const std::lock_guard<std::mutex> lock(ChunkStockMutex);
        if (TChunkHeader* chunk = ChunkStock) {
            ChunkStock = chunk->Next;
            --ChunkStockCount;
            return chunk;
        }
    }
    return ::operator new(ChunkSize, std::align_val_t{ChunkSize});
}

void DestroyPool(TPool* pool) noexcept {
    TChunkHeader* chunk = pool->Chunks;
    {
        const std::lock_guard<std::mutex> lock(ChunkStockMutex);
        for (; chunk && ChunkStockCount < KeptChunks; ++ChunkStockCount) {
            TChunkHeader* next = chunk->Next;
            chunk->Owner = nullptr;
            chunk->Next = ChunkStock;
            ChunkStock = chunk;
            chunk = next;
        }
    }
    while (chunk) {
        TChunkHeader* next = chunk->Next;
        ::operator delete(static_cast<void*>(chunk), std::align_val_t{ChunkSize});
        chunk = next;
    }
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
        const long long live = pool->Live;
        if (pool->RemoteFreed.fetch_sub(live, std::memory_order_acq_rel) == live)
            DestroyPool(pool);
    }
};

// Serves threads whose own pool has already gone; never freed.
std::mutex SharedMutex;
TPool* SharedPool() {
    static TPool* pool = NewPool();
    return pool;
}

// Takes over the blocks of the class that other threads gave back; nullptr when there are none.
TFreeBlock* TakeRemote(TPool& pool, std::size_t index) {
    if (pool.Remote[index].load(std::memory_order_relaxed) == nullptr) return nullptr;
    return pool.Remote[index].exchange(nullptr, std::memory_order_acquire);
}

void* Carve(TPool& pool, std::size_t index) {
    TFreeBlock* block = pool.Free[index];
    if (!block) block = TakeRemote(pool, index);
    if (block) {
        pool.Free[index] = block->Next;
        ++pool.Live;
        return block;
    }
    const std::size_t bytes = (index + 1) * Granule;
    if (static_cast<std::size_t>(pool.End - pool.Cursor) < bytes) {
        void* memory = NewChunk();
        auto* chunk = static_cast<TChunkHeader*>(memory);
        chunk->Owner = &pool;  // the head, which the pool begins with
        chunk->Next = pool.Chunks;
        pool.Chunks = chunk;
        pool.Cursor = static_cast<char*>(memory) + sizeof(TChunkHeader);
        pool.End = static_cast<char*>(memory) + ChunkSize;
    }
    void* fresh = pool.Cursor;
    pool.Cursor += bytes;
    ++pool.Live;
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

void ReleaseRemote(TPool* owner, std::size_t index, void* block) noexcept {
    auto* freed = static_cast<TFreeBlock*>(block);
    std::atomic<TFreeBlock*>& list = owner->Remote[index];
    freed->Next = list.load(std::memory_order_relaxed);
    while (!list.compare_exchange_weak(freed->Next, freed, std::memory_order_release,
                                       std::memory_order_relaxed)) {
    }
    // The owner's thread may have ended meanwhile: the last block back frees the pool.
    if (owner->RemoteFreed.fetch_add(1, std::memory_order_acq_rel) == -1) DestroyPool(owner);
}

}  // namespace

bool Pooling() { return true; }

int StockedChunks() {
    const std::lock_guard<std::mutex> lock(ChunkStockMutex);
    return ChunkStockCount;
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
    ReleaseRemote(static_cast<TPool*>(ChunkOf(block)->Owner), ClassOf(size), block);
}

#endif

}  // namespace znpool
