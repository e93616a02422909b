// Counts the whole program's operator new calls while a test asks it to
// (vftest::gCounting). It replaces the global operators: include it in one
// file of a test program only.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace vftest {
inline std::atomic<bool> gCounting{false};
inline std::atomic<long> gAllocations{0};
}  // namespace vftest

// The replaced operators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (vftest::gCounting.load(std::memory_order_relaxed)) vftest::gAllocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// The nothrow forms too, or a sanitizer sees its own new paired with this free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (vftest::gCounting.load(std::memory_order_relaxed)) vftest::gAllocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
