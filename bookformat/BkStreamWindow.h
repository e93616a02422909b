// cBkStreamWindow: a cBkCursor over one stream of a cBkStorage, read forward
// through a buffer of its own, for decoders whose records reveal their length
// only as they are read (front-coded words, Golomb-coded bit strings, text
// tokens). One container read fills the window instead of one per field or
// bit; reads never pass the stream's end.
//
// A window over a stream that no longer changes (a book opened for reading)
// may keep its bytes between Starts, so that neighbouring records are read
// from memory.
#pragma once

#include <cstdint>

#include "bookformat/BkCursor.h"
#include "bookformat/BkStorage.h"

class cBkStreamWindow : public cBkCursor {
public:
    // keepBytes: a Start inside the bytes already read uses them again; only
    // for a stream that is not being written.
    cBkStreamWindow(cBkStorage* container, uint32_t streamId, bool keepBytes = false);
    cBkStreamWindow(const cBkStreamWindow&) = delete;
    cBkStreamWindow& operator=(const cBkStreamWindow&) = delete;

    // Starts a new decode at a stream offset: no failure, nothing read yet.
    // A container that is not open (102), a missing stream (106) or an offset
    // past the stream's end (107) fails the window at once; the code is
    // answered.
    int Start(uint32_t offset, cBkSite site = {});

protected:
    int Load(uint32_t at, size_t need) override;

private:
    static constexpr uint32_t kWindow = 1024;

    cBkStorage* m_container;
    uint32_t m_streamId;
    bool m_keepBytes;
    uint8_t m_bytes[kWindow];
};
