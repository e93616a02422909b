/*
 * Feeds a cursor from one container stream through a fixed buffer: Start checks the stream and
 * fixes the offset and the end, and Load refills the buffer from the cursor's current offset.
 */
#include "bookformat/BkStreamWindow.h"

cBkStreamWindow::cBkStreamWindow(cBkStorage* container, uint32_t streamId, bool keepBytes)
    : m_container(container), m_streamId(streamId), m_keepBytes(keepBytes) {
    SetLoaded(m_bytes, 0, 0, 0);
}

int cBkStreamWindow::Start(uint32_t offset, cBkSite site) {
    if (!m_container || !m_container->IsOpen()) {
        Restart(offset, offset, false);
        return Fail(kBkErrNotOpen, site);
    }
    if (!m_container->GetStreamTable().FindById(m_streamId)) {
        Restart(offset, offset, false);
        return Fail(kBkErrNoStream, site);
    }
    // GetStreamSize answers a code in place of a size, so without the checks above 106 could pass
    // for a length.
    const uint32_t size = m_container->GetStreamSize(m_streamId);
    Restart(offset, size, m_keepBytes);
    if (offset > size) return Fail(kBkErrPastEnd, site);
    return kBkOK;
}

// The window is filled afresh from `at` (the few bytes of a field that
// straddled its end are read again).
int cBkStreamWindow::Load(uint32_t at, [[maybe_unused]] size_t need) {
    assert(at == Offset() && need <= kWindow && Left() >= need);
    const uint64_t left = Left();
    // With 300 bytes left the fill is 300; with 5000 it is 1024.
    const uint32_t fill = left < kWindow ? static_cast<uint32_t>(left) : kWindow;
    if (int code = m_container->ReadAt(m_streamId, fill, m_bytes, at)) return code;
    SetLoaded(m_bytes, fill, at, at);
    return kBkOK;
}
