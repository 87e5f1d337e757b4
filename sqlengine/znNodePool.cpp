#include "sqlengine/znNodePool.h"

#include <mutex>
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

void* Allocate(std::size_t size) { return ::operator new(size); }
void Release(void* block, std::size_t) noexcept { ::operator delete(block); }
bool Pooling() { return false; }

#else

namespace {

constexpr std::size_t Granule = 16;  // keeps every block aligned for any node
constexpr std::size_t MaxPooled = 512;
constexpr std::size_t ClassCount = MaxPooled / Granule;
constexpr std::size_t ChunkSize = std::size_t{64} * 1024;

struct TFreeBlock {
    TFreeBlock* Next;
};

// Trivially destructible, so a thread's pool needs no exit handler.
struct TThreadPool {
    TFreeBlock* Free[ClassCount];
    char* Cursor;
    char* End;
};
thread_local TThreadPool Pool{};

// Every chunk stays listed, so that leak checkers see pooled blocks as reachable.
void KeepChunk(void* chunk) {
    static std::mutex mutex;
    static auto* chunks = new std::vector<void*>;
    const std::lock_guard<std::mutex> lock(mutex);
    chunks->push_back(chunk);
}

}  // namespace

bool Pooling() { return true; }

void* Allocate(std::size_t size) {
    if (size > MaxPooled) return ::operator new(size);
    const std::size_t index = size == 0 ? 0 : (size - 1) / Granule;
    TThreadPool& pool = Pool;
    if (TFreeBlock* block = pool.Free[index]) {
        pool.Free[index] = block->Next;
        return block;
    }
    const std::size_t bytes = (index + 1) * Granule;
    if (static_cast<std::size_t>(pool.End - pool.Cursor) < bytes) {
        char* chunk = static_cast<char*>(::operator new(ChunkSize));
        KeepChunk(chunk);
        pool.Cursor = chunk;
        pool.End = chunk + ChunkSize;
    }
    void* block = pool.Cursor;
    pool.Cursor += bytes;
    return block;
}

void Release(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size > MaxPooled) {
        ::operator delete(block);
        return;
    }
    const std::size_t index = size == 0 ? 0 : (size - 1) / Granule;
    TThreadPool& pool = Pool;
    auto* freed = static_cast<TFreeBlock*>(block);
    freed->Next = pool.Free[index];
    pool.Free[index] = freed;
}

#endif

}  // namespace znpool
