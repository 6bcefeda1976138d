// Makes chosen allocations of the program fail as they do when memory runs out: the
// global operator new throws std::bad_alloc (and the nothrow forms, which call it, give
// null). Include it in exactly one source file of a program.
#pragma once

#include <cstdlib>
#include <new>

// The allocation this many allocations from now fails, once (0 = the next); -1 = none.
inline long failingAllocation = -1;
// Every allocation of exactly this many bytes fails; 0 = none.
inline size_t failingSize = 0;

__attribute__((noinline)) void *operator new(size_t size) {
    if (failingAllocation == 0 || (failingSize != 0 && size == failingSize)) {
        failingAllocation = -1;
        throw std::bad_alloc();
    }
    if (failingAllocation > 0) --failingAllocation;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void *operator new[](size_t size) { return operator new(size); }
__attribute__((noinline)) void *operator new(size_t size, const std::nothrow_t &) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
__attribute__((noinline)) void *operator new[](size_t size, const std::nothrow_t &t) noexcept {
    return operator new(size, t);
}
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void *p, size_t) noexcept { std::free(p); }
