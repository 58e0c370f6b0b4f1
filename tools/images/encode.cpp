// SPDX-License-Identifier: MIT
#include "encode.h"

#include <array>
#include <filesystem>
#include <fstream>

namespace img {
namespace {

// Encodes pictures as complete BMP or PNG files in memory and writes byte vectors to disk. The
// encoders append to a growing vector through small helpers that fix the byte order: low byte
// first for BMP fields and deflate block lengths, high byte first for PNG fields and checksums.
// Each PNG chunk gets its CRC from a table built on first use and shared afterwards. Pixels are
// not compressed in either format, so the output size follows from the dimensions and the format.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        // The bit-reversed CRC-32 polynomial goes with shifting right, lowest bit first. Eight
        // steps cover one byte, so Crc32 needs one lookup per byte.
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void Put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put32Be(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

// File header and information header of a BMP whose rows take rowBytes each.
void PutBmpHeaders(Bytes& out, int w, int h, int bitsPerPixel, uint32_t tableEntries,
                   uint32_t rowBytes) {
  // The pixel rows start at 54 without a table, at 118 with 16 entries and at 1078 with 256, so
  // callers must append exactly tableEntries entries of 4 bytes.
  const uint32_t offset = 14 + 40 + tableEntries * 4;
  const uint32_t imageSize = rowBytes * uint32_t(h);
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + imageSize);  // file size
  Put32(out, 0);                   // reserved
  Put32(out, offset);              // offset of the pixel rows
  Put32(out, 40);                  // information header size
  Put32(out, uint32_t(w));
  Put32(out, uint32_t(h));  // positive: bottom-up rows
  Put16(out, 1);            // planes
  Put16(out, uint32_t(bitsPerPixel));
  Put32(out, 0);  // no compression
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dots per inch, horizontally
  Put32(out, 2835);  // and vertically
  Put32(out, 0);     // colours used: all 2^bitsPerPixel
  Put32(out, 0);     // colours important: all
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  Put32Be(out, uint32_t(data.size()));
  // Taken after the length, because the CRC covers the type and data but not the length. The
  // type's four letters are there even for an empty chunk, so the index below is valid.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32Be(out, Crc32(&out[start], out.size() - start));
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& table = CrcTable();
  // Inverting on entry and again on return lets a result be passed back as crc to continue over
  // the next piece of data.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  for (size_t i = 0; i < size; ++i) {
    // Reducing at every byte keeps both sums far from overflowing. From the default start of 1,
    // the single byte 97 makes both sums 98, giving 0x00620062.
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

Bytes EncodeBmpIndexed(const Indexed& im, int bitsPerPixel) {
  const uint32_t entries = 1u << bitsPerPixel;
  // Rounds the row up to whole 32-bit words: 9 pixels of 4 bits are 36 bits, and (36 + 31) / 32 =
  // 2 words or 8 bytes.
  const uint32_t rowBytes = ((uint32_t(im.w) * uint32_t(bitsPerPixel) + 31) / 32) * 4;
  Bytes out;
  PutBmpHeaders(out, im.w, im.h, bitsPerPixel, entries, rowBytes);
  for (uint32_t i = 0; i < entries; ++i) {
    // A short table is filled up with default colours, so that the pixel rows start where the
    // header says.
    const Colour8 c = i < im.table.size() ? im.table[i] : Colour8{};
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  // The headers give a positive height, so the last row goes first.
  for (int y = im.h - 1; y >= 0; --y) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < im.w; ++x) {
      const uint8_t v = im.idx[size_t(y) * im.w + x];
      if (bitsPerPixel == 8) {
        row[x] = v;
      } else {
        // The left pixel of a pair takes the high half of the byte: indices 3 and 10 give 0x3A.
        row[x / 2] |= (x % 2 == 0) ? uint8_t(v << 4) : uint8_t(v & 0x0F);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Bytes EncodeBmp24(const Rgba8& im) {
  const uint32_t rowBytes = ((uint32_t(im.w) * 24 + 31) / 32) * 4;
  Bytes out;
  PutBmpHeaders(out, im.w, im.h, 24, 0, rowBytes);
  for (int y = im.h - 1; y >= 0; --y) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < im.w; ++x) {
      const uint8_t* p = im.at(x, y);
      // The picture holds red first, the file wants blue first.
      row[x * 3 + 0] = p[2];
      row[x * 3 + 1] = p[1];
      row[x * 3 + 2] = p[0];
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Bytes EncodePng(const Rgba8& im, bool withAlpha) {
  const int channels = withAlpha ? 4 : 3;
  Bytes raw;
  raw.reserve(size_t(im.h) * (1 + size_t(im.w) * channels));
  for (int y = 0; y < im.h; ++y) {
    raw.push_back(0);  // filter type: none
    for (int x = 0; x < im.w; ++x) {
      const uint8_t* p = im.at(x, y);
      raw.insert(raw.end(), p, p + channels);
    }
  }

  Bytes z;
  z.push_back(0x78);  // deflate, 32K window
  z.push_back(0x01);  // no preset dictionary, fastest; 0x7801 is a multiple of 31
  size_t pos = 0;
  do {
    // A stored block's length has 16 bits, hence the limit: 100000 bytes become blocks of 65535
    // and 34465, the second marked last. The loop tests at its end, so even empty data gets a
    // final block.
    const size_t len = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + len == raw.size();
    z.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    Put16(z, uint32_t(len));
    // The format repeats the length with its bits inverted as a check.
    Put16(z, uint32_t(~len & 0xFFFF));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
    pos += len;
  } while (pos < raw.size());
  // Taken over the filtered rows, filter bytes included, and not over the block headers.
  Put32Be(z, Adler32(raw.data(), raw.size()));

  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Put32Be(ihdr, uint32_t(im.w));
  Put32Be(ihdr, uint32_t(im.h));
  ihdr.push_back(8);                  // bit depth
  ihdr.push_back(withAlpha ? 6 : 2);  // colour type
  ihdr.push_back(0);                  // deflate
  ihdr.push_back(0);                  // adaptive filtering
  ihdr.push_back(0);                  // no interlace
  PutChunk(out, "IHDR", ihdr);
  PutChunk(out, "IDAT", z);
  PutChunk(out, "IEND", {});
  return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) {
    // A failure here is not reported through ec; it shows when the file cannot be opened.
    std::filesystem::create_directories(p.parent_path(), ec);
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    return false;
  }
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace img
