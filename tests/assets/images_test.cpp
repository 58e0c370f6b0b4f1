// SPDX-License-Identifier: MIT
// The generated pictures, read back with readers written here independently of the
// generator: BMP headers and colour tables, PNG chunks with their checksums, the tiles'
// colours and seams, and the generator's determinism.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
  // Orders by red, then green, then blue, the strict order that std::set<Rgb> needs to count
  // distinct colours: {0, 0, 255} comes before {0, 128, 0}.
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

// A file that cannot be opened gives an empty vector, not an error of its own; the size checks at
// the start of ReadBmp and ReadPng then report it.
Bytes ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Low byte first: the bytes A0 05 give 0x05A0, which is 1440. There is no bounds check here or in
// the two readers below, so callers must know that the bytes exist. The result is 32 bits wide,
// which lets Le32 shift its upper half by 16 without passing through a signed int.
uint32_t Le16(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t Le32(const Bytes& b, size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}
// High byte first, as PNG and zlib store their numbers. Each byte is widened before its shift,
// since a byte of 0x80 or more shifted by 24 would reach the sign bit of an int.
uint32_t Be32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
         uint32_t(b[at + 3]);
}

// A picture as RGBA rows from the top.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::array<uint8_t, 4>> px;
  const std::array<uint8_t, 4>& at(int x, int y) const { return px[size_t(y) * w + x]; }
  Rgb rgb(int x, int y) const {
    const auto& p = at(x, y);
    return {p[0], p[1], p[2]};
  }
};

// What ReadBmp found. After an early return the fields not yet read keep their zeros and the
// vectors may be empty, so tests check the sizes before they index.
struct Bmp {
  uint32_t headerSize = 0, compression = 0, imageSize = 0, colorsUsed = 0;
  int32_t width = 0, height = 0;
  int bitsPerPixel = 0;
  std::vector<Rgb> table;
  std::vector<uint8_t> indices;  // for indexed pictures, rows from the top
  Picture picture;
};

// Reads an uncompressed BMP with a 40-byte information header, checking every size field
// against the data.
Bmp ReadBmp(const std::string& name) {
  const Bytes b = ReadAll(fs::path(VANTOREL_ASSETS_DIR) / name);
  Bmp bmp;
  // 14 bytes of file header and 40 of information header. Past this check the reads at fixed
  // offsets below, the last of them at bytes 46 to 49, stay inside the data.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    ADD_FAILURE() << name << ": not a BMP";
    return bmp;
  }
  EXPECT_EQ(Le32(b, 2), b.size()) << name << ": file size field";
  bmp.headerSize = Le32(b, 14);
  bmp.width = int32_t(Le32(b, 18));
  // The height is signed in the format: a negative one means rows stored from the top, which the
  // reader does not accept.
  bmp.height = int32_t(Le32(b, 22));
  EXPECT_EQ(Le16(b, 26), 1u) << name << ": planes";
  bmp.bitsPerPixel = int(Le16(b, 28));
  bmp.compression = Le32(b, 30);
  bmp.imageSize = Le32(b, 34);
  bmp.colorsUsed = Le32(b, 46);
  EXPECT_EQ(bmp.headerSize, 40u) << name;
  EXPECT_EQ(bmp.compression, 0u) << name;
  EXPECT_GT(bmp.height, 0) << name << ": rows must be stored bottom-up";
  // Taken from the depth alone, not from the colours-used field: 8 bits give 256 entries, so the
  // pixels must start at 14 + 40 + 1024 = 1078. At 24 bits there is no table and they start at 54.
  const size_t entries = bmp.bitsPerPixel <= 8 ? size_t(1) << bmp.bitsPerPixel : 0;
  const size_t offset = Le32(b, 10);
  EXPECT_EQ(offset, 14 + 40 + 4 * entries) << name << ": pixel data offset";
  // Rows are padded to a multiple of four bytes. A row of 410 pixels at 24 bits has 9840 bits:
  // (9840 + 31) / 32 is 308 words, or 1232 bytes, two of them padding.
  const size_t rowBytes = (size_t(bmp.width) * bmp.bitsPerPixel + 31) / 32 * 4;
  EXPECT_EQ(bmp.imageSize, rowBytes * size_t(bmp.height)) << name << ": image size field";
  // The size must match exactly, so surplus bytes fail as well as missing ones. The return
  // matters: the expectations above only record a failure and go on, while the pixel loop needs a
  // positive height and complete rows.
  if (b.size() != offset + rowBytes * size_t(bmp.height) || bmp.height <= 0) {
    ADD_FAILURE() << name << ": " << b.size() << " bytes do not hold the rows";
    return bmp;
  }
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = 54 + 4 * i;
    // The file stores blue, green, red and a reserved byte, hence the reversed order.
    bmp.table.push_back({b[at + 2], b[at + 1], b[at]});
  }
  Picture& p = bmp.picture;
  p.w = bmp.width;
  p.h = bmp.height;
  p.px.resize(size_t(p.w) * p.h);
  for (int y = 0; y < p.h; ++y) {
    // The last stored row is the top one: in a picture 720 rows high, y = 0 reads stored row 719.
    const size_t row = offset + size_t(p.h - 1 - y) * rowBytes;
    for (int x = 0; x < p.w; ++x) {
      Rgb c;
      if (bmp.bitsPerPixel == 8) {
        bmp.indices.push_back(b[row + x]);
        // Any byte is a valid index here, because a depth of 8 gave the table 256 entries.
        c = bmp.table[b[row + x]];
      } else if (bmp.bitsPerPixel == 24) {
        c = {b[row + 3 * x + 2], b[row + 3 * x + 1], b[row + 3 * x]};
      } else {
        // Returning at the first pixel gives one failure rather than one for every pixel.
        ADD_FAILURE() << name << ": unexpected depth " << bmp.bitsPerPixel;
        return bmp;
      }
      p.px[size_t(y) * p.w + x] = {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255};
    }
  }
  return bmp;
}

// The CRC-32 that PNG uses, worked out bit by bit with the low bit first: the register starts as
// all ones and is inverted at the end.
uint32_t Crc(const uint8_t* data, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) {
      // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
      // applied just when a one is shifted out.
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
  }
  return ~c;
}

// Reads an 8-bit RGB or RGBA PNG whose zlib stream holds stored deflate blocks (what our
// writer makes), checking chunk CRCs, block lengths and the Adler-32 checksum.
Picture ReadPng(const fs::path& path) {
  const std::string name = path.string();
  const Bytes b = ReadAll(path);
  Picture p;
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length is tested first, as std::equal would otherwise read past the end of a short file.
  if (b.size() < 8 || !std::equal(signature, signature + 8, b.begin())) {
    ADD_FAILURE() << name << ": no PNG signature";
    return p;
  }
  size_t at = 8;
  int colourType = -1;
  Bytes z;
  bool ended = false;
  // A chunk has at least 12 bytes: length, type and CRC of four each. The loop stops at IEND, so
  // anything after it leaves `at` short of the file's size and is reported below.
  while (at + 12 <= b.size() && !ended) {
    const uint32_t len = Be32(b, at);
    if (at + 12 + len > b.size()) {
      ADD_FAILURE() << name << ": chunk runs past the end";
      return p;
    }
    const std::string type(b.begin() + long(at) + 4, b.begin() + long(at) + 8);
    // The CRC covers the type and the data but not the length field, hence len + 4 bytes from the
    // type on.
    EXPECT_EQ(Crc(&b[at + 4], len + 4), Be32(b, at + 8 + len)) << name << ": CRC of " << type;
    const size_t data = at + 8;
    if (type == "IHDR") {
      p.w = int(Be32(b, data));
      p.h = int(Be32(b, data + 4));
      EXPECT_EQ(b[data + 8], 8) << name << ": bit depth";
      colourType = b[data + 9];
      EXPECT_EQ(b[data + 12], 0) << name << ": interlace";
    } else if (type == "IDAT") {
      // The zlib stream may be divided among IDAT chunks at any byte, so it is joined here before
      // it is read.
      z.insert(z.end(), b.begin() + long(data), b.begin() + long(data + len));
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + len;
  }
  EXPECT_TRUE(ended) << name << ": no IEND";
  EXPECT_EQ(at, b.size()) << name << ": bytes after IEND";
  // 2 is RGB and 6 is RGBA. A file without an IHDR chunk still has -1 and ends here too.
  if (colourType != 2 && colourType != 6) {
    ADD_FAILURE() << name << ": colour type " << colourType;
    return p;
  }
  const int channels = colourType == 6 ? 4 : 3;
  // Two header bytes and four of checksum are the least a stream can have. The header read as a
  // big-endian number must be a multiple of 31, and its low four bits must name deflate (8): 78 01
  // is 30721 = 31 * 991.
  if (z.size() < 6 || (z[0] * 256 + z[1]) % 31 != 0 || (z[0] & 0x0F) != 8) {
    ADD_FAILURE() << name << ": bad zlib header";
    return p;
  }
  Bytes raw;
  size_t pos = 2;
  bool last = false;
  while (!last) {
    // A stored block has one header byte, then its length and the length's complement in two bytes
    // each. Bits 1 and 2 of the header are the block type, zero for stored; bit 0 marks the last
    // block. As every accepted block is stored, each one starts on a whole byte.
    if (pos + 5 > z.size() || (z[pos] & 0x06) != 0) {
      ADD_FAILURE() << name << ": expected a stored deflate block at " << pos;
      return p;
    }
    last = z[pos] & 1;
    const uint32_t len = Le16(z, pos + 1), nlen = Le16(z, pos + 3);
    // The second length is the first with all 16 bits inverted. A block therefore holds at most
    // 65535 bytes, and larger pictures need several.
    EXPECT_EQ(len ^ 0xFFFF, nlen) << name;
    if (pos + 5 + len > z.size()) {
      ADD_FAILURE() << name << ": stored block runs past the end";
      return p;
    }
    raw.insert(raw.end(), z.begin() + long(pos) + 5, z.begin() + long(pos + 5 + len));
    pos += 5 + len;
  }
  // Adler-32 over the unpacked bytes: `a` is one plus their sum, `s` the sum of the successive
  // values of `a`. Reducing at each step keeps both below 65521. The single byte 5 gives a = 6 and
  // s = 6, so 0x00060006.
  uint32_t a = 1, s = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    s = (s + a) % 65521;
  }
  EXPECT_EQ(pos + 4, z.size()) << name;
  EXPECT_EQ((s << 16) | a, Be32(z, pos)) << name << ": Adler-32";
  // Each row starts with a filter byte: 192 RGBA pixels take 1 + 768 = 769 bytes.
  const size_t stride = 1 + size_t(p.w) * channels;
  if (raw.size() != stride * size_t(p.h)) {
    ADD_FAILURE() << name << ": " << raw.size() << " bytes of rows";
    return p;
  }
  p.px.resize(size_t(p.w) * p.h);
  for (int y = 0; y < p.h; ++y) {
    // Filter 0 leaves the samples as they are, so the loop below copies them without undoing a
    // prediction. Another filter type is reported, but its row is still copied raw.
    EXPECT_EQ(raw[y * stride], 0) << name << ": filter of row " << y;
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* q = &raw[y * stride + 1 + size_t(x) * channels];
      p.px[size_t(y) * p.w + x] = {q[0], q[1], q[2], channels == 4 ? q[3] : uint8_t(255)};
    }
  }
  return p;
}

// ---- The texture atlas ------------------------------------------------------------------

constexpr int kTile = 240;

// The atlas is read once for the whole suite and shared through a static pointer; the tests only
// read it, so their order does not matter.
class Atlas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sharedAtlas = new Bmp(ReadBmp("textures.bmp")); }
  static void TearDownTestSuite() {
    delete sharedAtlas;
    sharedAtlas = nullptr;
  }
  // Tiles are numbered from the left in rows of six: tile 8 is column 2 of row 1, with its corner
  // at (480, 240). x and y must lie below kTile, or the pixel comes from a neighbouring tile.
  static Rgb Pixel(int tile, int x, int y) {
    return sharedAtlas->picture.rgb(kTile * (tile % 6) + x, kTile * (tile / 6) + y);
  }
  static std::array<double, 3> Mean(int tile) {
    std::array<double, 3> m{0, 0, 0};
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) {
        const Rgb c = Pixel(tile, x, y);
        m[0] += c.r;
        m[1] += c.g;
        m[2] += c.b;
      }
    }
    for (double& v : m) {
      v /= kTile * kTile;
    }
    return m;
  }
  static Bmp* sharedAtlas;
};
Bmp* Atlas::sharedAtlas = nullptr;

TEST_F(Atlas, IsAn8BitPictureOfSixByThreeTilesWithAFullColourTable) {
  EXPECT_EQ(sharedAtlas->width, 1440);
  EXPECT_EQ(sharedAtlas->height, 720);
  EXPECT_EQ(sharedAtlas->bitsPerPixel, 8);
  // Zero stands for the full table of the depth, here 256 colours.
  EXPECT_EQ(sharedAtlas->colorsUsed, 0u);
  ASSERT_EQ(sharedAtlas->table.size(), 256u);
}

TEST_F(Atlas, TableStartsAndEndsWithTheSystemColoursAndHasNoDuplicate) {
  // Stops the test here if the table is short, since the loop below indexes up to entry 255.
  ASSERT_EQ(sharedAtlas->table.size(), 256u);
  const std::vector<Rgb> head = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                 {192, 220, 192}, {166, 202, 240}};
  const std::vector<Rgb> tail = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                 {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                 {0, 255, 255},   {255, 255, 255}};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(sharedAtlas->table[i], head[i]) << "entry " << i;
    EXPECT_EQ(sharedAtlas->table[246 + i], tail[i]) << "entry " << 246 + i;
  }
  const std::set<Rgb> distinct(sharedAtlas->table.begin(), sharedAtlas->table.end());
  EXPECT_EQ(distinct.size(), 256u);
}

TEST_F(Atlas, EachTileHasItsAverageColour) {
  const int expected[12][3] = {{132, 64, 66}, {166, 143, 163}, {95, 129, 160}, {140, 72, 31},
                               {160, 41, 0},  {135, 62, 70},   {145, 72, 79},  {143, 100, 68},
                               {100, 88, 91}, {64, 52, 36},    {130, 110, 91}, {118, 89, 104}};
  for (int tile = 0; tile < 12; ++tile) {
    const auto m = Mean(tile);
    for (int k = 0; k < 3; ++k) {
      // The tolerance is for each channel: an expected 41 accepts means from 29 to 53.
      EXPECT_NEAR(m[size_t(k)], expected[tile][k], 12.0) << "tile " << tile << " channel " << k;
    }
  }
  // The reliefs are greys of 111 to 122.
  for (int tile = 12; tile < 18; ++tile) {
    const auto m = Mean(tile);
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(m[size_t(k)], 111.0) << "tile " << tile;
      EXPECT_LE(m[size_t(k)], 122.0) << "tile " << tile;
    }
    // The range above alone would still allow a spread of 11 between the channels, which could be
    // a visible tint.
    EXPECT_LT(*std::max_element(m.begin(), m.end()) - *std::min_element(m.begin(), m.end()), 4.0)
        << "tile " << tile << " is not grey";
  }
}

// Sum over the three channels, from 0 for equal colours to 765 between black and white.
int Diff(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Mean difference across each column boundary x | x + 1 (the last one wraps to column 0),
// for a picture given by its pixel function.
template <typename F>
std::vector<double> ColumnSteps(F pixel) {
  std::vector<double> steps(kTile, 0);
  for (int x = 0; x < kTile; ++x) {
    for (int y = 0; y < kTile; ++y) {
      steps[size_t(x)] += Diff(pixel(x, y), pixel((x + 1) % kTile, y));
    }
    steps[size_t(x)] /= kTile;
  }
  return steps;
}

// The wrap-around step (right edge to left edge) is no larger than the largest step inside.
template <typename F>
bool WrapsSmoothly(F pixel, double* wrap = nullptr, double* inside = nullptr) {
  const std::vector<double> steps = ColumnSteps(pixel);
  // Leaves out the last entry, which is the wrap-around step itself.
  const double largest = *std::max_element(steps.begin(), steps.end() - 1);
  // `wrap` and `inside` go together: when the first is given, the second is written without a
  // check.
  if (wrap != nullptr) {
    *wrap = steps.back();
    *inside = largest;
  }
  return steps.back() <= largest;
}

TEST_F(Atlas, EachTileWrapsWithoutASeam) {
  for (int tile = 0; tile < 18; ++tile) {
    double wrap = 0, inside = 0;
    // The message is put together after the call has run, so it shows the two steps that the call
    // stored.
    EXPECT_TRUE(WrapsSmoothly([&](int x, int y) { return Pixel(tile, x, y); }, &wrap, &inside))
        << "tile " << tile << " left-right: wrap step " << wrap << ", largest inside " << inside;
    // Exchanging x and y turns the columns into rows, so the same measure compares the bottom edge
    // with the top.
    EXPECT_TRUE(WrapsSmoothly([&](int x, int y) { return Pixel(tile, y, x); }, &wrap, &inside))
        << "tile " << tile << " top-bottom: wrap step " << wrap << ", largest inside " << inside;
  }
  // The measure does see a seam: a tile that ends in its neighbour's left half is caught.
  EXPECT_FALSE(WrapsSmoothly([&](int x, int y) {
    // Columns 0 to 119 show the right half of tile 1 and columns 120 to 239 the left half of tile
    // 2. The wrap step compares column 119 of tile 2 with column 120 of tile 1. The join in the
    // middle counts as an inside step, so the wrap step has to exceed that one too.
    return x < kTile / 2 ? Pixel(1, x + kTile / 2, y) : Pixel(2, x - kTile / 2, y);
  }));
}

TEST_F(Atlas, TilesAreTexturedAndAllDifferent) {
  for (int tile = 0; tile < 18; ++tile) {
    const auto m = Mean(tile);
    double var = 0;
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) {
        const Rgb c = Pixel(tile, x, y);
        // Squared distance from the tile's mean colour over all three channels together; the root
        // of its average is what must exceed 10.
        var += std::pow(c.r - m[0], 2) + std::pow(c.g - m[1], 2) + std::pow(c.b - m[2], 2);
      }
    }
    EXPECT_GT(std::sqrt(var / (kTile * kTile)), 10.0) << "tile " << tile << " is nearly flat";
  }
  // All 153 pairs, compared pixel by pixel at the same place: a shifted copy of a tile would count
  // as different.
  for (int a = 0; a < 18; ++a) {
    for (int b = a + 1; b < 18; ++b) {
      double d = 0;
      for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
          d += Diff(Pixel(a, x, y), Pixel(b, x, y));
        }
      }
      EXPECT_GT(d / (kTile * kTile), 10.0) << "tiles " << a << " and " << b << " look alike";
    }
  }
}

TEST_F(Atlas, PalettePictureCarriesTheSameTable) {
  const Bmp palette = ReadBmp("palette.bmp");
  EXPECT_EQ(palette.width, 8);
  EXPECT_EQ(palette.height, 8);
  EXPECT_EQ(palette.bitsPerPixel, 8);
  EXPECT_EQ(palette.colorsUsed, 0u);
  // Vector equality includes the order, so an index means the same colour in both pictures.
  EXPECT_EQ(palette.table, sharedAtlas->table);
  ASSERT_EQ(palette.indices.size(), 64u);
  EXPECT_TRUE(std::all_of(palette.indices.begin(), palette.indices.end(),
                          [](uint8_t i) { return i == 255; }));
}

// ---- Title picture, tool bar, icons ------------------------------------------------------

TEST(Splash, IsA410By150ColourPicture) {
  const Bmp splash = ReadBmp("splash.bmp");
  EXPECT_EQ(splash.width, 410);
  EXPECT_EQ(splash.height, 150);
  EXPECT_EQ(splash.bitsPerPixel, 24);
  std::set<Rgb> colours;
  for (int y = 0; y < splash.picture.h; ++y) {
    for (int x = 0; x < splash.picture.w; ++x) {
      colours.insert(splash.picture.rgb(x, y));
    }
  }
  // More colours than a table of 256 could supply, so a picture reduced to a palette fails.
  EXPECT_GT(colours.size(), 1000u);
}

TEST(Toolbar, TwelveButtonsWithTransparencyMatchingTheKeyColour) {
  const Picture png = ReadPng(fs::path(VANTOREL_ASSETS_DIR) / "toolbar.png");
  const Bmp bmp = ReadBmp("toolbar.bmp");
  ASSERT_EQ(png.w, 12 * 16);
  ASSERT_EQ(png.h, 15);
  // The loop below walks the PNG's size and reads the BMP at the same places, so the sizes must
  // agree before it starts.
  ASSERT_EQ(bmp.width, png.w);
  ASSERT_EQ(bmp.height, png.h);
  // The BMP has no alpha, so this colour stands for its transparent pixels. An opaque pixel of the
  // same colour would vanish, which is why the loop rejects one.
  const Rgb key{255, 0, 255};
  std::vector<std::vector<std::array<uint8_t, 4>>> buttons(12);
  for (int y = 0; y < png.h; ++y) {
    for (int x = 0; x < png.w; ++x) {
      const auto& p = png.at(x, y);
      ASSERT_TRUE(p[3] == 0 || p[3] == 255) << "partly transparent pixel at " << x;
      if (p[3] == 0) {
        EXPECT_EQ(bmp.picture.rgb(x, y), key) << x << ", " << y;
      } else {
        EXPECT_EQ(bmp.picture.rgb(x, y), png.rgb(x, y)) << x << ", " << y;
        EXPECT_FALSE(png.rgb(x, y) == key) << "an opaque pixel has the key colour at " << x;
      }
      // Each button collects its 16 x 15 = 240 pixels in the same row order, so comparing two of
      // these vectors compares the buttons pixel by pixel.
      buttons[size_t(x / 16)].push_back(p);
    }
  }
  for (size_t b = 0; b < 12; ++b) {
    const auto opaque = std::count_if(buttons[b].begin(), buttons[b].end(),
                                      [](const auto& p) { return p[3] == 255; });
    EXPECT_GT(opaque, 40) << "button " << b << " is nearly empty";
    EXPECT_LT(opaque, 16 * 15) << "button " << b << " has no transparent background";
    for (size_t c = b + 1; c < 12; ++c) {
      EXPECT_NE(buttons[b], buttons[c]) << "buttons " << b << " and " << c;
    }
  }
}

// The strip for screens of twice the density: each button 64 x 60, the art at four times its
// pixels. Where a pixel and its neighbours agree its 4 x 4 block is that colour alone; every
// pixel takes the colour of its own pixel of the art or of a neighbour within the button; and
// diagonals step at the finer pixels, so it is not merely the art enlarged.
TEST(Toolbar, TheStripAtTwiceTheDensityRefinesTheArt) {
  const Picture art = ReadPng(fs::path(VANTOREL_ASSETS_DIR) / "toolbar.png");
  const Picture png = ReadPng(fs::path(VANTOREL_ASSETS_DIR) / "toolbar-2x.png");
  const Bmp bmp = ReadBmp("toolbar-2x.bmp");
  ASSERT_EQ(art.w, 12 * 16);
  ASSERT_EQ(png.w, 12 * 64);
  ASSERT_EQ(png.h, 60);
  ASSERT_EQ(bmp.width, png.w);
  ASSERT_EQ(bmp.height, png.h);
  int refined = 0;
  for (int y = 0; y < art.h; ++y) {
    for (int x = 0; x < art.w; ++x) {
      // First column of the button that holds x: 37 gives 32, and neighbours are then taken from
      // columns 32 to 47 only. Colours from the next button are thus not accepted at an edge.
      const int left = x / 16 * 16;
      // Holds the pixel itself as well as its neighbours: nine entries inside a button, six at an
      // edge, four at a corner.
      std::vector<std::array<uint8_t, 4>> near;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx >= left && nx < left + 16 && ny >= 0 && ny < art.h) {
            near.push_back(art.at(nx, ny));
          }
        }
      }
      const bool flat =
          std::all_of(near.begin(), near.end(), [&](const auto& p) { return p == art.at(x, y); });
      bool uniform = true;
      for (int v = 0; v < 4; ++v) {
        for (int u = 0; u < 4; ++u) {
          const auto& p = png.at(4 * x + u, 4 * y + v);
          // The match is exact in all four channels, so a blended colour or a partial alpha fails.
          ASSERT_NE(std::find(near.begin(), near.end(), p), near.end()) << x << "," << y;
          uniform = uniform && p == png.at(4 * x, 4 * y);
          const Rgb key{255, 0, 255};
          EXPECT_EQ(bmp.picture.rgb(4 * x + u, 4 * y + v),
                    p[3] == 0 ? key : png.rgb(4 * x + u, 4 * y + v));
        }
      }
      if (flat) {
        ASSERT_TRUE(uniform && png.at(4 * x, 4 * y) == art.at(x, y)) << x << "," << y;
      }
      // Counts the art's pixels whose 4 x 4 block has more than one colour. Plain enlargement
      // would give 0; the most possible is 192 * 15 = 2880.
      refined += uniform ? 0 : 1;
    }
  }
  EXPECT_GT(refined, 100);
}

TEST(Icons, EverySizeOfEachIconIsAnOpaqueBoardOnATransparentSquare) {
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string s = std::to_string(size);
    for (const std::string& file : {"icons/hicolor/" + s + "x" + s + "/apps/vantorel.png",
                                    "icons/opponent-" + s + ".png", "icons/player-" + s + ".png"}) {
      const Picture p = ReadPng(fs::path(VANTOREL_ASSETS_DIR) / file);
      ASSERT_EQ(p.w, size) << file;
      ASSERT_EQ(p.h, size) << file;
      EXPECT_EQ(p.at(size / 2, size / 2)[3], 255) << file;
      // Any alpha below 255 passes, so a partly transparent corner is accepted as well as an empty
      // one.
      EXPECT_LT(p.at(0, 0)[3], 255) << file << ": the corner is not rounded off";
    }
  }
  // The three icons are different pictures.
  const Picture app =
      ReadPng(fs::path(VANTOREL_ASSETS_DIR) / "icons/hicolor/32x32/apps/vantorel.png");
  const Picture opp = ReadPng(fs::path(VANTOREL_ASSETS_DIR) / "icons/opponent-32.png");
  const Picture ply = ReadPng(fs::path(VANTOREL_ASSETS_DIR) / "icons/player-32.png");
  // The pixels are compared at 32 x 32 only; the other sizes are not compared with each other.
  EXPECT_NE(app.px, opp.px);
  EXPECT_NE(app.px, ply.px);
  EXPECT_NE(opp.px, ply.px);
}

// ---- The generator ----------------------------------------------------------------------

std::map<std::string, Bytes> FilesUnder(const fs::path& root) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      files[fs::relative(e.path(), root).string()] = ReadAll(e.path());
    }
  }
  return files;
}

TEST(Generator, TwoRunsWriteTheSameBytesAsTheBuild) {
  // The process id keeps runs at the same moment apart; the removal that follows clears what an
  // earlier process with the same id may have left.
  const fs::path base =
      fs::temp_directory_path() / ("vantorel_images_test_" + std::to_string(getpid()));
  fs::remove_all(base);
  const std::string tool = VANTOREL_IMAGES_TOOL;
  for (const char* run : {"a", "b"}) {
    const std::string cmd = "\"" + tool + "\" --out \"" + (base / run).string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  const auto a = FilesUnder(base / "a"), b = FilesUnder(base / "b");
  const auto built = FilesUnder(VANTOREL_ASSETS_DIR);
  // The maps already hold the contents, so the folder can go before the comparisons, where a
  // failed ASSERT would leave the test early.
  fs::remove_all(base);
  EXPECT_EQ(a.size(), 25u);  // 5 pictures, 2 strips at 2x, 3 icons in 6 sizes
  // Walks the names of the first run only. The second run is held to the same set by the equal
  // counts at the end, whereas additional files in the built folder go unnoticed.
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name << " differs between two runs";
    ASSERT_TRUE(built.count(name)) << name;
    EXPECT_TRUE(bytes == built.at(name)) << name << " differs from the built one";
  }
  EXPECT_EQ(a.size(), b.size());
}

TEST(Generator, FailsOnAWrongCommandLineOrAnUnwritableFolder) {
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"", 2},
      {"--out", 2},
      {"--bogus --out x", 2},
      {"--out /dev/null/pictures", 1},  // a folder under a file cannot be made
  };
  for (const auto& c : cases) {
    // The arguments stand outside the quotes so that the shell splits them into words: "--out"
    // alone arrives as an option without its value.
    const std::string cmd =
        "\"" + std::string(VANTOREL_IMAGES_TOOL) + "\" " + c.args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, and WEXITSTATUS has a meaning only
    // after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
  }
}

}  // namespace
