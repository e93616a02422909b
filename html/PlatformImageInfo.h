// cPlatformImageInfo: the pixel size of an image, measured through the
// platform image class (cPlatformImage) from bytes held in memory, with the
// name and length of the data it came from so the same data is not measured
// twice. Renderers fall back to 50 by 24 pixels while the size is unknown.
#pragma once

#include <cstdint>

#include "classlib/QString.h"
#include "html/PlatformImage.h"

class cPlatformImageInfo {
public:
    static constexpr int32_t kDefaultWidth = 50;
    static constexpr int32_t kDefaultHeight = 24;

    cPlatformImageInfo() = default;
    cPlatformImageInfo(const cPlatformImageInfo&) = delete;
    cPlatformImageInfo& operator=(const cPlatformImageInfo&) = delete;
    ~cPlatformImageInfo() { ReleaseImage(); }

    // Measures the image in data[0, length). The image is made again unless the
    // record already holds one from data of this name (compared with case) and
    // length. On failure the record forgets its image, name and length, both
    // sizes become unknown, GetFailureReason says why, and the answer is false.
    bool SetImageData(const void* data, uint32_t length, const char* name);

    // The sizes, 50 and 24 while unknown.
    int32_t GetWidth() const { return m_width < 0 ? kDefaultWidth : m_width; }
    int32_t GetHeight() const { return m_height < 0 ? kDefaultHeight : m_height; }
    void SetWidth(int32_t width) { m_width = width; }
    void SetHeight(int32_t height) { m_height = height; }

    const cPlatformImage* GetImage() const { return m_image; }
    // Forgets the image alone; name, length and sizes stay.
    void ReleaseImage();
    // Measure the held image again: its size in pixels, or in points. False,
    // with the sizes unchanged, when there is no image.
    bool MeasurePixels();
    bool MeasurePoints();

    const cQString& GetName() const { return m_name; }
    uint32_t GetDataLength() const { return m_length; }
    // Why the last SetImageData failed; "" after a success.
    const char* GetFailureReason() const { return m_failure; }

    // Whether the text after the name's last '.', lower-cased, is "bmp".
    static bool IsBitmapName(const char* name);

private:
    int32_t m_width = -1;
    int32_t m_height = -1;
    cPlatformImage* m_image = nullptr;
    cQString m_name;
    uint32_t m_length = 0;
    const char* m_failure = "";
};
