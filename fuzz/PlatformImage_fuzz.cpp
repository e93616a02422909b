// Measures arbitrary bytes as an image: the header reader must stay inside the
// data and answer a size in range or a reason, whatever it is given.
#include <cstdint>
#include <cstdlib>

#include "html/PlatformImageInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sImageHeader header;
    const bool ok = ReadImageHeader(data, size, header);
    if (ok != (header.failure == nullptr)) std::abort();
    if (ok && (header.width <= 0 || header.height <= 0)) std::abort();
    if (!ok && (header.width != -1 || header.height != -1)) std::abort();

    cPlatformImageInfo info;
    if (info.SetImageData(data, static_cast<uint32_t>(size), "fuzz") != ok) std::abort();
    if (ok && (info.GetWidth() != header.width || info.GetHeight() != header.height)) std::abort();
    if (!ok && (info.GetWidth() != 50 || info.GetHeight() != 24)) std::abort();
    return 0;
}
