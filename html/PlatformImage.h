// cPlatformImage: our stand-in for the platform's image class, made from image
// bytes held in memory. It knows an image's format and size in pixels from the
// header alone and never decodes a pixel, so hostile or huge images cost
// nothing but a bounded walk of their first bytes.
//
// Formats: PNG (the IHDR chunk), GIF 87a and 89a (the logical screen), JPEG
// (the first frame header, SOF0-3, 5-7, 9-11 or 13-15, after walking the
// segments before it) and BMP (core, 40-byte and later headers; a negative,
// top-down height counts as its size). Anything else is refused with a short
// reason a caller can show.
#pragma once

#include <cstddef>
#include <cstdint>

enum class eImageFormat { kNone, kPNG, kGIF, kJPEG, kBMP };

// The reasons ReadImageHeader gives.
inline constexpr const char* kImageNotRecognised = "not a PNG, GIF, JPEG or BMP image";
inline constexpr const char* kImageCutShort = "image data cut short";
inline constexpr const char* kImageSizeOutOfRange = "image size out of range";
inline constexpr const char* kImageHeaderDamaged = "image header damaged";

struct sImageHeader {
    eImageFormat format = eImageFormat::kNone;
    int32_t width = -1;  // pixels, 1 to INT32_MAX when read
    int32_t height = -1;
    const char* failure = nullptr;  // one of the reasons above; null on success
};

// Reads the format and pixel size from the first bytes of an image; reads
// nothing at or past data + length. False with out.failure set (and the sizes
// -1) for another format, data cut short, a size of 0 or above INT32_MAX, or a
// damaged header (a JPEG segment length below 2, a scan before any frame).
bool ReadImageHeader(const void* data, size_t length, sImageHeader& out);

class cPlatformImage {
public:
    // Null, with the reason in *failure when given, for data that holds no
    // image this class can measure.
    static cPlatformImage* FromData(const void* data, size_t length,
                                    const char** failure = nullptr);

    eImageFormat GetFormat() const { return m_header.format; }
    int32_t GetPixelWidth() const { return m_header.width; }
    int32_t GetPixelHeight() const { return m_header.height; }
    // The size in points. No resolution is read from the data, so a pixel
    // counts as one point.
    double GetPointWidth() const { return m_header.width; }
    double GetPointHeight() const { return m_header.height; }

private:
    explicit cPlatformImage(const sImageHeader& header) : m_header(header) {}

    sImageHeader m_header;
};
