// A dynamic_cast for the model's busiest paths. The library's dynamic_cast walks the class
// hierarchy comparing type names at each step; the model has no virtual bases, so objects of
// one class always cast alike, and each kind of cast remembers the last classes it saw, per thread.
#pragma once

#include <cstddef>
#include <type_traits>
#include <typeinfo>

template <class T, class From>
T* ModelCast(From* object) {
    static_assert(std::is_polymorphic_v<From>);
    if (!object) return nullptr;
    // A few entries: a walk over a part's children meets several classes in turn.
    struct TSeen {
        const std::type_info* Type = nullptr;
        bool Is = false;
        std::ptrdiff_t Offset = 0;
    };
    struct TSeenList {
        TSeen Entries[4];
        unsigned Next = 0;
    };
    thread_local TSeenList seen;
    const std::type_info* type = &typeid(*object);
    using Bytes = std::conditional_t<std::is_const_v<From>, const char*, char*>;
    for (const TSeen& entry : seen.Entries)
        if (entry.Type == type)
            return entry.Is ? reinterpret_cast<T*>(reinterpret_cast<Bytes>(object) + entry.Offset)
                            : nullptr;
    T* cast = dynamic_cast<T*>(object);
    TSeen& entry = seen.Entries[seen.Next++ % 4];
    entry.Type = type;
    entry.Is = cast != nullptr;
    entry.Offset =
        cast ? reinterpret_cast<const char*>(cast) - reinterpret_cast<const char*>(object) : 0;
    return cast;
}
