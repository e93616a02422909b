/*
 * Stores one section number per day in a packed index that grows at the end of the stream, and
 * looks days up in it. Values sit in four groups by byte width, and the header holds each group's
 * start and count. Every change rewrites the header, so it follows the stream as dates are added.
 */
#include "bookformat/BkDateSyncStg.h"

#include <cstring>

#include "bookformat/BkBytes.h"

namespace {

constexpr int kStarts = 0;
constexpr int kCounts = 16;
constexpr int kNumDates = 32;
constexpr int kMonth = 36;
constexpr int kDay = 37;
constexpr int kYear = 38;

}  // namespace

cBkDateSyncStg::cBkDateSyncStg() {
    InitSubstorage(kBkTag("DATE"), m_record, kHeaderSize);
    ResetRecord();
}

void cBkDateSyncStg::ResetRecord() {
    memset(m_record, 0, sizeof m_record);
    // An empty group starts just past the header, at offset 40.
    for (int w = 0; w < 4; ++w) SetHeaderField(kStarts + 4 * w, kHeaderSize, 4);
}

int cBkDateSyncStg::ReadHeader() {
    int code = cBkSubstorageSupport::ReadHeader();
    if (code) return code;
    uint64_t indexed = 0;
    code = CheckPackedIndex(kCounts, kStarts, &indexed);
    if (code == kBkOK && indexed != GetNumDates()) code = BadHeader(kNumDates, "date count");
    // A rejected header is cleared, which leaves a date count of 0, so GetDate answers kBkNone
    // instead of reading through bad offsets.
    if (code) ResetRecord();
    return code;
}

int cBkDateSyncStg::SetStartDate(int month, int day, int year) {
    if (!IsAttachedForWriting()) return kBkErrNotOpen;
    SetHeaderField(kMonth, static_cast<uint32_t>(month), 1);
    SetHeaderField(kDay, static_cast<uint32_t>(day), 1);
    SetHeaderField(kYear, static_cast<uint32_t>(year), 2);
    return WriteHeader();
}

// Each value in its smallest width, but never narrower than the widest group
// begun so far, so that every group stays one run.
int cBkDateSyncStg::AddDate(uint32_t firstSection) {
    if (!m_container) return kBkErrNotOpen;
    int w = BkWidthOf(firstSection);
    // After 40 (one byte) and 300 (two bytes), a value of 200 would fit in one byte but goes to
    // the two-byte group, because that group already has a count.
    for (int g = 4; g > w; --g) {
        if (HeaderField(kCounts + 4 * (g - 1), 4) != 0) {
            w = g;
            break;
        }
    }
    uint32_t count = HeaderField(kCounts + 4 * (w - 1), 4);
    // The offset is taken before the append, while the stream's size is still where the new value
    // will land; it becomes the group's start if this is its first value.
    uint32_t at = StreamSize();
    uint8_t bytes[4];
    uint8_t* p = bytes;
    BkPutLE(&p, bytes + sizeof bytes, firstSection, w);
    // The counts change only after the bytes are stored, so a failed append leaves the header as
    // it was.
    if (int code = AppendBytes(bytes, static_cast<uint32_t>(w))) return code;
    if (count == 0) SetHeaderField(kStarts + 4 * (w - 1), at, 4);
    SetHeaderField(kCounts + 4 * (w - 1), count + 1, 4);
    SetHeaderField(kNumDates, GetNumDates() + 1, 4);
    return WriteHeader();
}

void cBkDateSyncStg::GetStartDate(int* month, int* day, int* year) const {
    if (month) *month = static_cast<int>(HeaderField(kMonth, 1));
    if (day) *day = static_cast<int>(HeaderField(kDay, 1));
    if (year) *year = static_cast<int>(HeaderField(kYear, 2));
}

uint32_t cBkDateSyncStg::GetDate(uint32_t i) {
    if (i >= GetNumDates()) return kBkNone;
    return ReadPackedIndex(i, kCounts, kStarts);
}

// The search relies on ascending values. AddDate keeps them in call order without comparing them,
// so callers must add days in order.
int cBkDateSyncStg::FindDate(uint32_t section) {
    return LastWhere(GetNumDates(), [&](uint32_t i) { return GetDate(i) <= section; });
}
