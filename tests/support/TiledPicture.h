#pragma once

#include <allheaders.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::test {

// The picture at `tilePath` in grey, tiled `across` by `down` times on one large picture, as PNG bytes: many
// lines of text for the text reader from one small fixture. Needs Leptonica.
inline std::vector<std::uint8_t> tiledPicture(const std::string &tilePath, int across, int down)
{
    Pix *tile = pixRead(tilePath.c_str());
    if (tile == nullptr)
        throw std::runtime_error("cannot read " + tilePath);
    Pix *gray = pixConvertTo8(tile, 0);
    const int width = static_cast<int>(pixGetWidth(gray));
    const int height = static_cast<int>(pixGetHeight(gray));
    Pix *page = pixCreate(width * across, height * down, 8);
    pixSetAll(page);
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column)
            pixRasterop(page, column * width, row * height, width, height, PIX_SRC, gray, 0, 0);
    l_uint8 *data = nullptr;
    size_t size = 0;
    pixWriteMem(&data, &size, page, IFF_PNG);
    std::vector<std::uint8_t> png(data, data + size);
    lept_free(data);
    pixDestroy(&page);
    pixDestroy(&gray);
    pixDestroy(&tile);
    return png;
}

} // namespace corvane::test
