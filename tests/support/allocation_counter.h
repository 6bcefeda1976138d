// Counts every allocation of the program, so a test or benchmark can show that a per-frame
// path makes none. It replaces the global operator new and delete: include it in exactly
// one source file of a program.
#pragma once

#include <cstdlib>
#include <new>

inline long allocationCount = 0;

__attribute__((noinline)) void *operator new(size_t size) {
    ++allocationCount;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void *operator new[](size_t size) { return operator new(size); }
// The forms that give null instead of throwing, which the plugin uses, go the same way.
__attribute__((noinline)) void *operator new(size_t size, const std::nothrow_t &) noexcept {
    ++allocationCount;
    return std::malloc(size ? size : 1);
}
__attribute__((noinline)) void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    return operator new(size, std::nothrow);
}
__attribute__((noinline)) void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void *p, size_t) noexcept { std::free(p); }
