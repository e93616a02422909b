// cBkConcordStg: the concordance substorage. Row k lists, in ascending order,
// the sections in which entry k of a word list occurs. A row of three or more
// values is stored as its count, its span (last - first + 1), its first value
// and the Golomb-coded gaps between consecutive values except the last one,
// which the span gives back; shorter rows, and every row when the technique is
// 0, are stored raw. A packed index of the row offsets ends the stream.
//
// Header (40 bytes, little-endian): u32 number of rows; u8 technique (0 raw,
// 1 coded); u8 value width (0-4); u8 key source (0/1, kept for the dump);
// u8 count width (2 or 4, for the count and the span); u32[4] row-index group
// starts; u32[4] row-index group counts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bookformat/BkStreamWindow.h"
#include "bookformat/BkSubstorageSupport.h"
#include "classlib/QBitArray.h"
#include "classlib/QIntArray.h"

class cBkConcordStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 40;

    // tag: the stream id (a concordance tag such as kBkTag("CONC"), 0 for a
    // concordance that will be created by name).
    explicit cBkConcordStg(uint32_t tag);
    // Writes the row index when attached for writing and rows were written.
    ~cBkConcordStg();

    // Through Open or OpenNamed: the header, then its row index. A header
    // whose widths or row index cannot be right gives 107.
    int ReadHeader() override;

    // Setters rewrite the header; values outside the ranges above are ignored.
    int SetNumRows(uint32_t rows);
    int SetConcCompTechnique(int technique);
    int SetValueWidth(int width);
    int SetConcKeySource(int source);
    int SetCountWidth(int width);

    // Appends the record of the next row from `count` values of the value
    // width (little-endian). Nothing once every declared row is written. A
    // coded row must ascend strictly and its count and span must fit the count
    // width. A row that cannot be written refuses the stream: 103 for it and
    // every later row, so that no row is stored in the place of another, and
    // the container will not commit the book.
    int WriteRow(uint32_t count, const uint8_t* values);

    uint32_t GetNumRows() const { return HeaderField(0, 4); }
    int GetConcCompTechnique() const { return static_cast<int>(HeaderField(4, 1)); }
    int GetValueWidth() const { return static_cast<int>(HeaderField(5, 1)); }
    int GetConcKeySource() const { return static_cast<int>(HeaderField(6, 1)); }
    int GetCountWidth() const { return static_cast<int>(HeaderField(7, 1)); }
    uint32_t GetRowsWritten() const { return m_rowsWritten; }

    // The count of row i; 0 past the last row or when it cannot be read.
    uint32_t GetRowCount(uint32_t i);
    // Clears the bit array and sets the bit of every value of row i (values
    // past the array's size are ignored); *count gets the row's count. Nothing
    // for a null or empty array or a row past the last one.
    int ReadRowBits(uint32_t i, uint32_t* count, cQBitArray* bits);
    // Reads row i into the buffer as count values of the value width. When
    // *bufferSize is below count x value width only the needed size is given
    // back in it and nothing is read.
    int ReadRowBytes(uint32_t i, uint32_t* count, uint32_t* bufferSize, uint8_t* buffer);

private:
    static constexpr int kIndexStarts = 8;
    static constexpr int kIndexCounts = 24;

    void ResetRecord();
    // Checks the header of a concordance opened for reading and loads its row index.
    int CheckHeader();
    int RowOffset(uint32_t i, uint32_t* offset);
    int Refuse();
    // The window rows are decoded through (made on first use when the
    // concordance is being written).
    cBkStreamWindow& Window();
    // Calls sink(value) for each value of row i in order; *count gets its count.
    template <typename Sink>
    int DecodeRow(uint32_t i, uint32_t* count, Sink sink);

    uint8_t m_record[kHeaderSize];
    uint32_t m_rowsWritten = 0;
    bool m_refused = false;
    cQInt64Array m_rowOffsets;
    std::vector<uint8_t> m_rowBuffer;  // the record being coded, reused
    std::vector<uint32_t> m_values;
    std::vector<uint32_t> m_rowIndex;  // loaded when opened for reading
    bool m_rowIndexLoaded = false;
    std::unique_ptr<cBkStreamWindow> m_window;
};
