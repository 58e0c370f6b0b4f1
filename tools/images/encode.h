// SPDX-License-Identifier: MIT
// File encoders: Windows BMP (indexed 4 and 8 bits, 24-bit) and PNG (uncompressed deflate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace img {

using Bytes = std::vector<uint8_t>;

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// An indexed BMP: 14-byte file header, 40-byte information header, a colour table of
// 2^bitsPerPixel entries (colours-used field 0), bottom-up rows padded to 4 bytes, no
// compression. bitsPerPixel is 4 or 8; the table must have exactly 2^bitsPerPixel entries.
Bytes EncodeBmpIndexed(const Indexed& im, int bitsPerPixel);
// A 24-bit BMP of the picture's colours (alpha ignored).
Bytes EncodeBmp24(const Rgba8& im);
// A PNG, colour type 6 (RGBA) when withAlpha, else 2 (RGB), 8 bits a component, filter 0 on
// every row, the zlib stream made of stored deflate blocks.
Bytes EncodePng(const Rgba8& im, bool withAlpha);

// Writes the bytes to the file, creating parent folders. Returns false on failure.
bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace img
