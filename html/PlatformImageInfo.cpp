/*
 * Holds one image and its size, made by SetImageData through cPlatformImage::FromData and reused
 * while name and length stay the same. MeasurePixels and MeasurePoints write the same two size
 * fields, so the last one called decides what the getters give.
 */
#include "html/PlatformImageInfo.h"

#include <cstring>

bool cPlatformImageInfo::SetImageData(const void* data, uint32_t length, const char* name) {
    if (!name) name = "";
    if (!m_image || m_name != name || m_length != length) {
        ReleaseImage();
        const char* failure = nullptr;
        m_image = cPlatformImage::FromData(data, length, &failure);
        if (!m_image) {
            m_name.MakeEmpty();
            m_length = 0;
            m_width = -1;
            m_height = -1;
            m_failure = failure;
            return false;
        }
    }
    m_name = name;
    m_length = length;
    m_failure = "";
    return MeasurePixels();
}

// Clearing the pointer makes a second call, or the destructor after it, delete null, which does
// nothing, and makes the next SetImageData build the image again.
void cPlatformImageInfo::ReleaseImage() {
    delete m_image;
    m_image = nullptr;
}

bool cPlatformImageInfo::MeasurePixels() {
    if (!m_image) return false;
    m_width = m_image->GetPixelWidth();
    m_height = m_image->GetPixelHeight();
    return true;
}

bool cPlatformImageInfo::MeasurePoints() {
    if (!m_image) return false;
    m_width = static_cast<int32_t>(m_image->GetPointWidth());
    m_height = static_cast<int32_t>(m_image->GetPointHeight());
    return true;
}

bool cPlatformImageInfo::IsBitmapName(const char* name) {
    if (!name) return false;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    // "a.b.BMP" leaves "BMP", which matches once lower-cased; "a." leaves an empty extension and
    // does not.
    cQString extension(dot + 1);
    return extension.MakeLower() == "bmp";
}
