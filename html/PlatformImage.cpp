#include "html/PlatformImage.h"

#include <cstring>

namespace {

// Bounded big- and little-endian reads: every read names its offset, and
// Has(offset, n) says whether the bytes are there.
class cByteView {
public:
    cByteView(const unsigned char* data, size_t length) : m_data(data), m_length(length) {}

    size_t Length() const { return m_length; }
    bool Has(size_t offset, size_t count) const {
        return offset <= m_length && count <= m_length - offset;
    }
    unsigned Byte(size_t offset) const { return m_data[offset]; }
    uint32_t BE16(size_t offset) const { return Byte(offset) << 8 | Byte(offset + 1); }
    uint32_t BE32(size_t offset) const { return BE16(offset) << 16 | BE16(offset + 2); }
    uint32_t LE16(size_t offset) const { return Byte(offset) | Byte(offset + 1) << 8; }
    uint32_t LE32(size_t offset) const { return LE16(offset) | LE16(offset + 2) << 16; }
    bool Matches(size_t offset, const char* text, size_t count) const {
        return Has(offset, count) && std::memcmp(m_data + offset, text, count) == 0;
    }

private:
    const unsigned char* m_data;
    size_t m_length;
};

bool Fail(sImageHeader& out, const char* reason) {
    out.width = -1;
    out.height = -1;
    out.failure = reason;
    return false;
}

bool Succeed(sImageHeader& out, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return Fail(out, kImageSizeOutOfRange);
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.failure = nullptr;
    return true;
}

// The signature, the first chunk's length and type, then width and height.
bool ReadPNG(const cByteView& v, sImageHeader& out) {
    if (!v.Has(8, 16)) return Fail(out, kImageCutShort);
    if (v.BE32(8) != 13 || !v.Matches(12, "IHDR", 4)) return Fail(out, kImageHeaderDamaged);
    return Succeed(out, v.BE32(16), v.BE32(20));
}

// "GIF87a" or "GIF89a", then the logical screen's width and height.
bool ReadGIF(const cByteView& v, sImageHeader& out) {
    if (!v.Has(6, 4)) return Fail(out, kImageCutShort);
    return Succeed(out, v.LE16(6), v.LE16(8));
}

// The file header, the info header's size, then width and height: 16 bits
// each in the core header, 32 bits signed in the later ones, where a negative
// height means the rows run top down.
bool ReadBMP(const cByteView& v, sImageHeader& out) {
    if (!v.Has(14, 4)) return Fail(out, kImageCutShort);
    const uint32_t headerSize = v.LE32(14);
    if (headerSize == 12) {
        if (!v.Has(18, 4)) return Fail(out, kImageCutShort);
        return Succeed(out, v.LE16(18), v.LE16(20));
    }
    if (headerSize < 16 || headerSize > 0xFFFF) return Fail(out, kImageHeaderDamaged);
    if (!v.Has(18, 8)) return Fail(out, kImageCutShort);
    const int64_t width = static_cast<int32_t>(v.LE32(18));
    const int64_t height = static_cast<int32_t>(v.LE32(22));
    return Succeed(out, width, height < 0 ? -height : height);
}

bool IsFrameMarker(unsigned marker) {
    // SOF0-3, 5-7, 9-11, 13-15; C4 (DHT), C8 (reserved) and CC (DAC) are not frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandaloneMarker(unsigned marker) {
    // TEM, RST0-7 and SOI carry no length.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// Walks the segments after the start of image to the first frame header. As
// in common decoders, stray bytes between segments are passed over up to the
// next marker, and fill bytes (0xFF) before a marker are skipped. Segments
// with a length (APPn such as EXIF with its thumbnail, tables, comments) are
// passed over whole.
bool ReadJPEG(const cByteView& v, sImageHeader& out) {
    size_t at = 2;
    for (;;) {
        while (at < v.Length() && v.Byte(at) != 0xFF) ++at;
        while (at < v.Length() && v.Byte(at) == 0xFF) ++at;
        if (at >= v.Length()) return Fail(out, kImageCutShort);
        const unsigned marker = v.Byte(at++);
        if (marker == 0x00) continue;  // a stuffed 0xFF: no marker
        if (IsStandaloneMarker(marker)) continue;
        // A scan (SOS) or the end (EOI) before any frame header.
        if (marker == 0xDA || marker == 0xD9) return Fail(out, kImageHeaderDamaged);
        if (!v.Has(at, 2)) return Fail(out, kImageCutShort);
        const uint32_t segment = v.BE16(at);
        if (segment < 2) return Fail(out, kImageHeaderDamaged);
        if (!v.Has(at, segment)) return Fail(out, kImageCutShort);
        if (IsFrameMarker(marker)) {
            // Length, precision, height, width.
            if (segment < 7) return Fail(out, kImageHeaderDamaged);
            return Succeed(out, v.BE16(at + 5), v.BE16(at + 3));
        }
        at += segment;
    }
}

}  // namespace

bool ReadImageHeader(const void* data, size_t length, sImageHeader& out) {
    out = sImageHeader();
    if (!data) return Fail(out, kImageNotRecognised);
    const cByteView v(static_cast<const unsigned char*>(data), length);
    static const char kPNG[] = "\x89PNG\r\n\x1a\n";
    static const char kGIF[] = "GIF8";
    // A text shorter than a signature that begins like one is an image cut short.
    auto startsLike = [&](const char* signature, size_t n) {
        return v.Length() >= 2 && v.Length() < n && v.Matches(0, signature, v.Length());
    };
    if (v.Matches(0, kPNG, 8)) {
        out.format = eImageFormat::kPNG;
        return ReadPNG(v, out);
    }
    if (v.Matches(0, kGIF, 4) && v.Has(4, 2) && (v.Byte(4) == '7' || v.Byte(4) == '9') &&
        v.Byte(5) == 'a') {
        out.format = eImageFormat::kGIF;
        return ReadGIF(v, out);
    }
    if (v.Matches(0, "\xFF\xD8", 2)) {
        out.format = eImageFormat::kJPEG;
        return ReadJPEG(v, out);
    }
    if (v.Matches(0, "BM", 2)) {
        out.format = eImageFormat::kBMP;
        return ReadBMP(v, out);
    }
    if (startsLike(kPNG, 8) || startsLike("GIF87a", 6) || startsLike("GIF89a", 6))
        return Fail(out, kImageCutShort);
    return Fail(out, kImageNotRecognised);
}

cPlatformImage* cPlatformImage::FromData(const void* data, size_t length, const char** failure) {
    sImageHeader header;
    const bool ok = ReadImageHeader(data, length, header);
    if (failure) *failure = header.failure;
    return ok ? new cPlatformImage(header) : nullptr;
}
