/*
 * Owns one heap buffer through a pointer and a size that are cleared together whenever the buffer
 * is freed or handed over, so freeing twice is harmless.
 */
#include "classlib/PlatformMemPtr.h"

#include <new>
#include <utility>

cPlatformMemPtr::cPlatformMemPtr(cPlatformMemPtr&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

cPlatformMemPtr& cPlatformMemPtr::operator=(cPlatformMemPtr&& other) noexcept {
    // Moving onto itself would otherwise free the buffer it should keep.
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

cPlatformMemPtr::~cPlatformMemPtr() {
    Free();
}

char* cPlatformMemPtr::Alloc(int n) {
    Free();
    if (n <= 0) return nullptr;
    // The empty parentheses zero the bytes.
    m_data = new (std::nothrow) char[n]();
    if (m_data) m_size = n;
    return m_data;
}

void cPlatformMemPtr::Free() {
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}
