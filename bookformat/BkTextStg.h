// cBkTextStg ("TEXT"): the book's text, one byte stream of tokens appended
// after a 4-byte header that holds the text length (the whole stream, header
// included: 4 when empty). Text offsets are stream offsets, so the first token
// is at 4. Readers go through a 100-byte window that serves the decoder's many
// small reads. Appends gather in memory and reach the stream in large writes
// (with the header after them): a read, GetSize, Flush or the destructor
// writes what is gathered.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bookformat/BkSubstorageSupport.h"

class cBkTextStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 4;
    static constexpr uint32_t kWindowSize = 100;
    // Gathered appends are written once they reach this many bytes.
    static constexpr size_t kFlushSize = 64 * 1024;

    cBkTextStg();
    // Writes what is gathered; a writer that must know the outcome calls Flush.
    ~cBkTextStg() { Flush(); }

    // Drops the read window and turns its use on, then opens.
    int Open(cBkStorage* container) override;
    int ReadHeader() override;

    // The text length grows at once; a write that fails is answered by the
    // append (or the Flush) that writes the gathered bytes.
    int AppendText(const void* bytes, uint32_t n);
    // Appends the low n (1 to 4) bytes of the value, most significant first.
    int AppendBigEndian(uint32_t value, int n);

    // Writes the gathered appends and the header; 0 or the container's code.
    int Flush();

    uint32_t GetSize() {
        Flush();
        return StreamSize();
    }
    uint32_t GetTextLength() const { return HeaderField(0, 4); }

    // Reads *length bytes at the offset. Near the end of the text a short read
    // through the window gives *length 0; a failed read also leaves 0.
    int ReadText(uint32_t offset, void* buffer, uint32_t* length);

private:
    std::vector<uint8_t> m_pending;  // appended, not yet in the stream
    uint8_t m_record[kHeaderSize];
    std::unique_ptr<uint8_t[]> m_window;
    uint32_t m_windowStart = 0;
    uint32_t m_windowLength = 0;
    bool m_useWindow = true;
};
