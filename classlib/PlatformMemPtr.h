// cPlatformMemPtr: an owned, zero-filled byte buffer (whole files read from a
// book are loaded into one). Not copyable; moving hands the buffer over.
#pragma once

class cPlatformMemPtr {
public:
    cPlatformMemPtr() = default;
    cPlatformMemPtr(const cPlatformMemPtr&) = delete;
    cPlatformMemPtr& operator=(const cPlatformMemPtr&) = delete;
    cPlatformMemPtr(cPlatformMemPtr&& other) noexcept;
    cPlatformMemPtr& operator=(cPlatformMemPtr&& other) noexcept;
    virtual ~cPlatformMemPtr();

    // Frees the old buffer, then allocates n zero bytes; null (size 0) for
    // n <= 0 or when the memory cannot be had.
    char* Alloc(int n);
    void Free();
    char* GetPtr() const { return m_data; }
    int GetSize() const { return m_size; }

private:
    char* m_data = nullptr;
    int m_size = 0;
};
