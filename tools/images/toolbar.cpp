// SPDX-License-Identifier: MIT
// The tool bar strip, drawn pixel by pixel: at 16 x 15 hand-placed pixels read better than
// scaled-down drawings.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pictures.h"

namespace img {
namespace {

struct Ink {
  char key;
  uint8_t r, g, b;
};

// '.' is transparent.
constexpr Ink kInks[] = {
    {'k', 0, 0, 0},       {'K', 72, 72, 76},   {'g', 128, 128, 132}, {'s', 196, 196, 200},
    {'w', 255, 255, 255}, {'y', 255, 224, 64}, {'Y', 206, 146, 20},  {'o', 250, 150, 44},
    {'O', 196, 70, 10},   {'r', 228, 44, 36},  {'m', 136, 0, 0},     {'v', 150, 96, 230},
    {'V', 70, 10, 140},   {'b', 52, 118, 232}, {'B', 10, 44, 150},   {'l', 150, 200, 255},
    {'G', 60, 190, 60},   {'n', 176, 116, 58}, {'N', 96, 56, 20},    {'t', 238, 212, 162},
    {'c', 226, 226, 230},
};

using Art = std::array<const char*, kButtonHeight>;

// In tool bar order.
constexpr Art kButtons[kButtonCount] = {
    // Start New Game: a fresh board with a sparkle.
    Art{".............y..", ".............y..", "kkkkkkkkkkkyywyy", "koVVVokOOOOOky..",
        "kVvVVVkOOOOOky..", "kVVVVVkOOOOOk...", "kVVVVVkOOOOOk...", "koVVVokOOOOOk...",
        "kkkkkkkkkkkkk...", "kOOOOOkrrrrrk...", "kOOOOOkrmmmKk...", "kOOOOOkrmmmKk...",
        "kOOOOOkrmmmKk...", "kOOOOOkrKKKKk...", "kkkkkkkkkkkkk..."},
    // Match Play: a trophy.
    Art{"...kkkkkkkkkk...", ".kkkywyyyyYYkkk.", "k..kywyyyyYYk..k", "k..kywyyyyYYk..k",
        ".k.kywyyyyYYk.k.", "..kkywyyyyYYkk..", "....kwyyyyYk....", ".....kyyyYk.....",
        "......kyYk......", "......kyYk......", ".....kkyYkk.....", "....kyyyyyYk....",
        "...kyyyyyyyYk...", "...kkkkkkkkkk...", "................"},
    // Open A Match: an open folder.
    Art{"................", "................", "................", ".kkkk...........",
        "kwYYYk..........", "kYYYYYkkkkkk....", "kYYYYYYYYYYk....", "kYYYkkkkkkkkkkkk",
        "kYYkyyyyyyyyyyk.", "kYkyyyyyyyyyyk..", "kkyyyyyyyyyyk...", "kyyyyyyyyyyk....",
        "kkkkkkkkkkk.....", "................", "................"},
    // Save A Match: a diskette.
    Art{"................", ".kkkkkkkkkkkkkk.", ".kbbccccccccbbk.", ".kbbccKKccccbbk.",
        ".kbbccKKccccbbk.", ".kbbccccccccbbk.", ".kbbbbbbbbbbbbk.", ".kbwwwwwwwwwwbk.",
        ".kbwggggggggwbk.", ".kbwwwwwwwwwwbk.", ".kbwggggggggwbk.", ".kbwwwwwwwwwwbk.",
        ".kBwwwwwwwwwwBk.", ".kkkkkkkkkkkkkk.", "................"},
    // Toggle Score Card: a card with a tally for each side.
    Art{"................", ".kkkkkkkkkkkkkk.", ".kyyyyyyyyyyyyk.", ".kYYYYYYYYYYYYk.",
        ".kkkkkkkkkkkkkk.", ".kwwwwwwwwwwwwk.", ".kwwVwwKwKwKwwk.", ".kwVVVwKwKwKwwk.",
        ".kwwVwwKwKwKwwk.", ".kwwwwwwwwwwwwk.", ".kwmmmwKwKwwwwk.", ".kwmmmwKwKwwwwk.",
        ".kwmmmwKwKwwwwk.", ".kkkkkkkkkkkkkk.", "................"},
    // Backward A Move: an arrow to the left.
    Art{"................", "................", "......kk........", ".....kbk........",
        "....kbbk........", "...kbbbkkkkkkkk.", "..kblllllllllbk.", ".kbbbbbbbbbbbbk.",
        "..kBbbbbbbbbbBk.", "...kBbBkkkkkkkk.", "....kBBk........", ".....kBk........",
        "......kk........", "................", "................"},
    // Forward A Move: no art of its own; MakeToolbar mirrors Backward.
    Art{},
    // Board Designer: an artist's palette and a brush.
    Art{"...............N", "..............nN", ".............nN.", "....kkkkkk..nN..",
        "..kkttrrttknN...", ".kttttrrttsgtk..", "kbbttttttKKtttk.", "kbbtttttrrytk...",
        "kttttkkttttttk..", "ktttk..kttGGtk..", "kVVttkkttGGtk...", ".kVVtttttttk....",
        "..kkttttkkk.....", "....kkkk........", "................"},
    // Toggle Chat Window: two speech bubbles.
    Art{"................", ".kkkkkkkkk......", "kwwwwwwwwwk.....", "kwKKKKKKwwk.....",
        "kwwwwwwwwwk.....", "kwKKKKkkkkkkkk..", "kwwwwkyyyyyyyyk.", ".kkkkkyKKKKKKyk.",
        ".kk..kyyyyyyyyk.", ".k...kyKKKKyyyk.", ".....kyyyyyyyyk.", "......kkkkkkyyk.",
        "............kyk.", ".............kk.", "................"},
    // Toggle Sound: a loudspeaker with sound waves.
    Art{"................", "................", "........k.......", ".......kk...b...",
        "......ksk....b..", ".kkkkkssk.b...b.", ".kgggkssk..b..b.", ".kgwgkssk..b..b.",
        ".kgggkssk..b..b.", ".kkkkkssk.b...b.", "......ksk....b..", ".......kk...b...",
        "........k.......", "................", "................"},
    // Toggle Music: two beamed quavers.
    Art{"................", ".....BBBBBBBB...", ".....BBBBBBBB...", ".....B......B...",
        ".....B......B...", ".....B......B...", ".....B......B...", ".....B......B...",
        ".....B...BBBB...", "..BBBB..BbBBB...", ".BbBBB..BBBBB...", ".BBBBB..BBBB....",
        ".BBBB...........", "................", "................"},
    // Help Contents: a question mark on a blue disc.
    Art{".....kkkkkk.....", "...kkllbbbbkk...", "..kllbwwwwbbbk..", ".klbbwwbbwwbbbk.",
        ".kbbbbbbbwwbbbk.", "klbbbbbbwwbbbbBk", "kbbbbbbwwbbbbbBk", "kbbbbbbwwbbbbbBk",
        "kbbbbbbbbbbbbbBk", "kbbbbbbwwbbbbbBk", ".kbbbbbwwbbbbBk.", ".kbbbbbbbbbbBBk.",
        "..kbbbbbbbbBBk..", "...kkBBBBBBkk...", ".....kkkkkk....."},
};

Ink Find(char key) {
  for (const Ink& ink : kInks) {
    if (ink.key == key) {
      return ink;
    }
  }
  std::fprintf(stderr, "vantorel_images: unknown ink '%c' in the tool bar art\n", key);
  std::abort();
}

}  // namespace

Rgba8 MakeToolbar() {
  Rgba8 strip(kButtonWidth * kButtonCount, kButtonHeight);
  for (int b = 0; b < kButtonCount; ++b) {
    // Forward is Backward mirrored left to right.
    const bool mirrored = b == 6;
    const Art& art = kButtons[mirrored ? 5 : b];
    for (int y = 0; y < kButtonHeight; ++y) {
      const std::string row = art[size_t(y)];
      if (row.size() != size_t(kButtonWidth)) {
        std::fprintf(stderr, "vantorel_images: tool bar button %d row %d is %zu wide\n", b, y,
                     row.size());
        std::abort();
      }
      for (int x = 0; x < kButtonWidth; ++x) {
        const char key = row[size_t(mirrored ? kButtonWidth - 1 - x : x)];
        if (key == '.') {
          continue;
        }
        const Ink ink = Find(key);
        uint8_t* p = strip.at(b * kButtonWidth + x, y);
        p[0] = ink.r;
        p[1] = ink.g;
        p[2] = ink.b;
        p[3] = 255;
      }
    }
  }
  return strip;
}

namespace {

bool Same(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// One pass of the Scale2x rule over each button on its own (a button's neighbours are not
// looked at): a pixel becomes four, and where two of its edge neighbours agree against the
// other two, the corner between them takes their colour, so that a diagonal steps at the finer
// pixels instead of in doubled ones. Flat areas and straight edges stay as doubled.
Rgba8 Scale2x(const Rgba8& strip, int buttonWidth) {
  Rgba8 out(strip.w * 2, strip.h * 2);
  for (int y = 0; y < strip.h; ++y) {
    for (int x = 0; x < strip.w; ++x) {
      const int left = x / buttonWidth * buttonWidth;
      const uint8_t* p = strip.at(x, y);
      const uint8_t* a = y > 0 ? strip.at(x, y - 1) : p;                       // above
      const uint8_t* b = x + 1 < left + buttonWidth ? strip.at(x + 1, y) : p;  // right
      const uint8_t* c = x > left ? strip.at(x - 1, y) : p;                    // left
      const uint8_t* d = y + 1 < strip.h ? strip.at(x, y + 1) : p;             // below
      const uint8_t* corners[4] = {
          Same(c, a) && !Same(c, d) && !Same(a, b) ? a : p,
          Same(a, b) && !Same(a, c) && !Same(b, d) ? b : p,
          Same(d, c) && !Same(d, b) && !Same(c, a) ? c : p,
          Same(b, d) && !Same(b, a) && !Same(d, c) ? d : p,
      };
      for (int k = 0; k < 4; ++k) {
        std::copy(corners[k], corners[k] + 4, out.at(2 * x + k % 2, 2 * y + k / 2));
      }
    }
  }
  return out;
}

}  // namespace

Rgba8 MakeToolbar2x() {
  // The bar shows each button at twice its size; at a device pixel ratio of 2 that is four
  // times the art's pixels: two passes.
  return Scale2x(Scale2x(MakeToolbar(), kButtonWidth), 2 * kButtonWidth);
}

Rgba8 KeyedToolbar(const Rgba8& strip) {
  Rgba8 out = strip;
  for (size_t i = 0; i < out.px.size(); i += 4) {
    if (out.px[i + 3] == 0) {
      out.px[i + 0] = kToolbarKey.r;
      out.px[i + 1] = kToolbarKey.g;
      out.px[i + 2] = kToolbarKey.b;
    }
    out.px[i + 3] = 255;
  }
  return out;
}

}  // namespace img
