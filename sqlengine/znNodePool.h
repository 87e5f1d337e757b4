// Memory for syntax-tree objects. A parse makes, and the end of a tree frees, hundreds of small
// objects at a time, and the general allocator spends much of a parse on exactly these. Free
// lists per size and per thread serve them instead: a freed object's block waits for the next
// object of its size on the freeing thread (a tree may be freed on another thread than the one
// that made it). Blocks never go back to the system; a thread keeps what its largest trees
// needed. Under AddressSanitizer objects come from the general allocator, so that misuse of a
// freed node is still caught.
#pragma once

#include <cstddef>

namespace znpool {

[[gnu::malloc, gnu::returns_nonnull]] void* Allocate(std::size_t size);
void Release(void* block, std::size_t size) noexcept;
// False where objects come from the general allocator (sanitizer builds).
bool Pooling();

}  // namespace znpool
