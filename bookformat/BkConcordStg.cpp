/*
 * Stores rows of numbers in one stream of a book and reads them back, coding a row of three or
 * more rising values as gaps of varying bit length. When writing, the header setters come first,
 * WriteRow then appends one record per row and notes its offset, and the destructor writes the
 * index of those offsets. When reading, ReadHeader checks the widths and loads the index;
 * RowOffset then finds a row, and DecodeRow hands its values to a sink that sets bits or fills
 * bytes. Both directions derive the same Golomb parameters from a row's count and span.
 */
#include "bookformat/BkConcordStg.h"

#include <cassert>
#include <cstring>

#include "bookformat/BkBytes.h"
#include "bookformat/BkStreamWindow.h"

namespace {

// Golomb parameters of a row from its count n and span R, in the 32-bit
// unsigned arithmetic the readers use: b about 0.69 x the mean gap, c the bits
// of a full remainder, t the number of short (c - 1 bit) remainders.
struct GolombParams {
    uint32_t b = 1;
    int c = 0;
    uint64_t t = 0;

    GolombParams(uint32_t n, uint32_t span) {
        // The products wrap at 32 bits and stored rows depend on it: wider arithmetic would give a
        // large row another b and misread its gaps. A count of 2^30 wraps n100 to 0, which the
        // test below keeps out of the division.
        uint32_t n100 = n * 100u;
        uint32_t r69 = span * 69u;
        if (n100 <= r69 && n100 != 0) b = r69 / n100;
        if (b < 1) b = 1;
        while ((uint64_t{1} << c) < b) ++c;
        // With n = 4 and span = 100, b is 6900 / 400 = 17, c is 5 and t is 15: remainders 0 to 14
        // take 4 bits, 15 and 16 take 5.
        t = (uint64_t{1} << c) - b;
        assert(b >= 1 && c <= 32 && t < b);
    }
};

// Appends bits most significant first to a byte vector; Finish fills the
// last byte up with zeros.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void PutBits(uint64_t value, int count) {
        assert(count >= 0 && count <= 32);
        if (count == 0) return;
        // At most 7 pending bits meet 32 new ones here, so 64 bits are enough.
        m_bits = m_bits << count | (value & ((uint64_t{1} << count) - 1));
        m_count += count;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<uint8_t>(m_bits >> m_count));
        }
        m_bits &= (uint64_t{1} << m_count) - 1;
    }
    void PutOnes(uint64_t count) {
        for (; count >= 32; count -= 32) PutBits(0xFFFFFFFFu, 32);
        PutBits(0xFFFFFFFFu, static_cast<int>(count));
    }
    void Finish() {
        if (m_count > 0) m_out.push_back(static_cast<uint8_t>(m_bits << (8 - m_count)));
        m_bits = 0;
        m_count = 0;
    }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_bits = 0;  // the pending bits, fewer than 8 between calls
    int m_count = 0;
};

// Writes gap - 1 as a quotient in ones, a closing 0 and a remainder, so the gap must be at least
// 1. With b = 17 a gap of 20 gives q = 19: a 1, the 0, then remainder 2 in 4 bits, together
// 100010.
void EncodeGap(BitWriter& bits, const GolombParams& p, uint32_t gap) {
    uint64_t q = gap - 1;
    bits.PutOnes(q / p.b);
    q %= p.b;
    bits.PutBits(0, 1);
    if (q < p.t)
        bits.PutBits(q, p.c - 1);
    else
        bits.PutBits(q + p.t, p.c);
}

// The next gap. Bits that run out fail the window (and read as 0 bits, which
// end the run of ones); a run of ones longer than any gap of a row fails it.
uint64_t DecodeGap(cBkStreamWindow& in, const GolombParams& p) {
    uint64_t ones = 0;
    while (in.Bit("gap")) ++ones;
    if (!in.Check(ones <= 0xFFFFFFFFu / p.b, "gap")) return 0;
    const uint64_t m = ones * p.b;
    uint64_t r = p.c > 1 ? in.Bits(p.c - 1, "gap") : 0;
    // A first part of t or more belongs to a long remainder: one more bit is read and the
    // encoder's shift by t undone. For b = 17 the bits 11110 give 15, then 2 * 15 + 0 - 15 = 15.
    if (r >= p.t && p.b >= 2) r = 2 * r + in.Bit("gap") - p.t;
    return m + r + 1;
}

}  // namespace

cBkConcordStg::cBkConcordStg(uint32_t tag) {
    InitSubstorage(tag, m_record, kHeaderSize);
    ResetRecord();
    m_rowOffsets.SetSize(0, 16);
}

void cBkConcordStg::ResetRecord() {
    memset(m_record, 0, sizeof m_record);
    SetHeaderField(4, 1, 1);  // coded
    SetHeaderField(5, 4, 1);  // value width
    SetHeaderField(7, 2, 1);  // count width
}

cBkConcordStg::~cBkConcordStg() {
    // The index reaches the stream only here, so a writer must be destroyed while its container is
    // still open. After a refused row no index is written.
    if (IsAttachedForWriting() && m_container->IsOpen() && m_rowsWritten > 0 && !m_refused)
        WritePackedIndex(m_rowOffsets, static_cast<int>(m_rowsWritten), kIndexCounts, kIndexStarts);
}

int cBkConcordStg::CheckHeader() {
    if (GetConcCompTechnique() > 1) return BadHeader(4, "technique");
    if (GetValueWidth() > 4) return BadHeader(5, "value width");
    if (GetCountWidth() != 2 && GetCountWidth() != 4) return BadHeader(7, "count width");
    m_rowIndexLoaded = false;
    m_window.reset(new cBkStreamWindow(m_container, m_streamId, true));
    if (int code = LoadPackedIndex(kIndexCounts, kIndexStarts, m_rowIndex)) return code;
    m_rowIndexLoaded = true;
    return kBkOK;
}

// A header that cannot describe the stream is not kept: nothing is read
// with its widths.
int cBkConcordStg::ReadHeader() {
    if (int code = cBkSubstorageSupport::ReadHeader()) return code;
    int code = CheckHeader();
    if (code != kBkOK) {
        // With the row count back at 0, RowOffset refuses every row number.
        ResetRecord();
        m_rowIndex.clear();
        m_rowIndexLoaded = false;
    }
    return code;
}

int cBkConcordStg::SetNumRows(uint32_t rows) {
    SetHeaderField(0, rows, 4);
    if (rows < 0x7FFFFFFFu && static_cast<int>(rows) > m_rowOffsets.GetCapacity())
        m_rowOffsets.SetSize(static_cast<int>(rows));
    return WriteHeader();
}

int cBkConcordStg::SetConcCompTechnique(int technique) {
    if (technique != 0 && technique != 1) return kBkErrBadArgument;
    SetHeaderField(4, static_cast<uint32_t>(technique), 1);
    return WriteHeader();
}

// One width serves all rows, so it must be settled before the first WriteRow: earlier rows would
// be read with the new width. The same holds for the technique and the count width.
int cBkConcordStg::SetValueWidth(int width) {
    if (width < 0 || width > 4) return kBkErrBadArgument;
    SetHeaderField(5, static_cast<uint32_t>(width), 1);
    return WriteHeader();
}

int cBkConcordStg::SetConcKeySource(int source) {
    if (source != 0 && source != 1) return kBkErrBadArgument;
    SetHeaderField(6, static_cast<uint32_t>(source), 1);
    return WriteHeader();
}

int cBkConcordStg::SetCountWidth(int width) {
    if (width != 2 && width != 4) return kBkErrBadArgument;
    SetHeaderField(7, static_cast<uint32_t>(width), 1);
    return WriteHeader();
}

int cBkConcordStg::Refuse() {
    m_refused = true;
    return m_container->Fail(kBkErrBadArgument);
}

// The record is built in memory and appended in one write.
int cBkConcordStg::WriteRow(uint32_t count, const uint8_t* values) {
    if (!IsAttachedForWriting()) return kBkErrNotOpen;
    if (m_refused) return kBkErrBadArgument;
    // Rows beyond the announced number are dropped without an error.
    if (GetNumRows() == 0 || m_rowsWritten >= GetNumRows()) return kBkOK;
    if (count > 0 && !values) return Refuse();
    const int vw = GetValueWidth();
    const int cw = GetCountWidth();
    const uint64_t countLimit = uint64_t{BkAllOnes(cw)};
    if (count > countLimit) return Refuse();

    m_rowBuffer.clear();
    auto putField = [this](uint32_t v, int width) {
        uint8_t raw[4];
        uint8_t* p = raw;
        BkPutLE(&p, raw + sizeof raw, v, width);
        m_rowBuffer.insert(m_rowBuffer.end(), raw, p);
    };

    putField(count, cw);
    // DecodeRow makes the same choice from the count, so the limit of 3 is part of the format.
    // Values stored this way may come in any order.
    if (count < 3 || GetConcCompTechnique() == 0) {
        m_rowBuffer.insert(m_rowBuffer.end(), values, values + uint64_t{count} * vw);
    } else {
        m_values.resize(count);
        cBkCursor in(values, uint64_t{count} * vw);
        for (uint32_t k = 0; k < count; ++k) m_values[k] = in.LE(vw);
        // Equal or falling values have no gap code. A value width of 0 reads as all zeros and is
        // therefore refused here too.
        for (uint32_t k = 1; k < count; ++k)
            if (m_values[k] <= m_values[k - 1]) return Refuse();
        const uint32_t first = m_values.front();
        const uint64_t span = uint64_t{m_values.back()} - first + 1;
        // The span shares the count's width: with 2 bytes, the values 1, 2, 70000 are refused for
        // their span of 70000.
        if (span > countLimit) return Refuse();
        putField(static_cast<uint32_t>(span), cw);
        putField(first, vw);
        GolombParams params(count, static_cast<uint32_t>(span));
        BitWriter bits(m_rowBuffer);
        // The last gap is left out, since first and span give the last value. For 10, 30, 50, 109
        // the record holds count 4, span 100, first 10 and two gaps of 20, whose 12 bits fill 2
        // bytes.
        for (uint32_t k = 1; k + 1 < count; ++k)
            EncodeGap(bits, params, m_values[k] - m_values[k - 1]);
        bits.Finish();
    }
    uint32_t offset = StreamSize();
    if (int code = AppendBytes(m_rowBuffer.data(), static_cast<uint32_t>(m_rowBuffer.size()))) {
        m_refused = true;  // the container refuses the commit already
        return code;
    }
    m_rowOffsets.SetAtGrow(static_cast<int>(m_rowsWritten), offset);
    ++m_rowsWritten;
    return kBkOK;
}

int cBkConcordStg::RowOffset(uint32_t i, uint32_t* offset) {
    if (!m_container) return kBkErrNotOpen;
    if (i >= GetNumRows()) return kBkErrBadArgument;
    if (m_rowIndexLoaded)
        *offset = i < m_rowIndex.size() ? m_rowIndex[i] : kBkNone;
    else
        *offset = ReadPackedIndex(i, kIndexCounts, kIndexStarts);
    // A row the index does not reach.
    if (*offset == kBkNone) return BadHeader(kIndexCounts, "row index");
    return kBkOK;
}

// One window serves all reads of this object, so a sink must not read another row while DecodeRow
// is running.
cBkStreamWindow& cBkConcordStg::Window() {
    if (!m_window) m_window.reset(new cBkStreamWindow(m_container, m_streamId, false));
    return *m_window;
}

// A row that cannot be read also gives 0; DecodeRow tells the two cases apart by its code.
uint32_t cBkConcordStg::GetRowCount(uint32_t i) {
    uint32_t offset;
    if (RowOffset(i, &offset) != kBkOK) return 0;
    cBkStreamWindow& in = Window();
    in.Start(offset, "row");
    const uint32_t n = in.LE(GetCountWidth(), "row count");
    return Result(in) == kBkOK ? n : 0;
}

// Passes the values to sink as they are decoded, so on an error the sink may already have received
// the row's beginning.
template <typename Sink>
int cBkConcordStg::DecodeRow(uint32_t i, uint32_t* count, Sink sink) {
    uint32_t offset;
    if (int code = RowOffset(i, &offset)) return code;
    const int vw = GetValueWidth();
    const int cw = GetCountWidth();
    cBkStreamWindow& in = Window();
    in.Start(offset, "row");
    const uint32_t n = in.LE(cw, "row count");
    if (!in.Ok()) return Result(in);
    *count = n;
    if (n < 3 || GetConcCompTechnique() == 0) {
        // Every value takes its bytes, so a count the stream cannot hold is
        // refused before anything is decoded.
        if (!in.Check(uint64_t{n} * vw <= in.Left(), "row count")) return Result(in);
        // Values of width 0 take no bytes and are all 0, so the count bounds
        // nothing: one value stands for them all.
        if (vw == 0) {
            if (n > 0) sink(0);
            return kBkOK;
        }
        for (uint32_t k = 0; k < n && in.Ok(); ++k) sink(in.LE(vw, "row value"));
        return Result(in);
    }
    const uint32_t span = in.LE(cw, "row span");
    // A failed check stays with the window and is caught by the Ok test after the next read.
    in.Check(span != 0, "row span");
    const uint32_t first = in.LE(vw, "first value");
    if (!in.Ok()) return Result(in);
    GolombParams params(n, span);
    const uint64_t last = uint64_t{first} + span - 1;
    uint64_t v = first;
    sink(first);
    // Each gap is at least 1 and v must stay below last, so a damaged count cannot run the loop
    // for more than span steps.
    for (uint32_t k = 1; k + 1 < n; ++k) {
        v += DecodeGap(in, params);
        // The values must stay below the last one.
        if (!in.Ok() || !in.Check(v < last, "gap")) return Result(in);
        sink(static_cast<uint32_t>(v));
    }
    sink(static_cast<uint32_t>(last));
    return kBkOK;
}

// Sets one bit per value, numbered by the value itself. After an error the bits set before the
// damage remain.
int cBkConcordStg::ReadRowBits(uint32_t i, uint32_t* count, cQBitArray* bits) {
    if (!bits || !bits->IsValid()) return kBkErrBadArgument;
    if (i >= GetNumRows()) return kBkErrBadArgument;
    bits->ClearAll();
    uint32_t n = 0;
    int code = DecodeRow(i, &n, [bits](uint32_t v) { bits->SetBit(v); });
    if (count) *count = n;
    return code;
}

int cBkConcordStg::ReadRowBytes(uint32_t i, uint32_t* count, uint32_t* bufferSize,
                                uint8_t* buffer) {
    if (i >= GetNumRows()) return kBkErrBadArgument;
    // A failed read gives a need of 0 here, and DecodeRow below then reports the error.
    uint32_t n = GetRowCount(i);
    if (count) *count = n;
    const int vw = GetValueWidth();
    uint64_t need = uint64_t{n} * vw;
    if (!bufferSize) return kBkErrBadArgument;
    if (need > 0xFFFFFFFFu) return kBkErrPastEnd;
    // A buffer that is too small is answered with kBkOK, the needed size and no data, so callers
    // must compare sizes. Four values of width 4 asked for with size 0 give 16.
    if (*bufferSize < need) {
        *bufferSize = static_cast<uint32_t>(need);
        return kBkOK;
    }
    if (need > 0 && !buffer) return kBkErrBadArgument;
    uint8_t* out = buffer;
    const uint8_t* end = buffer + need;
    return DecodeRow(i, &n, [&](uint32_t v) { BkPutLE(&out, end, v, vw); });
}
