// SPDX-License-Identifier: MIT
// vantorel_images: writes the game's pictures into a folder.
//
//   vantorel_images --out DIR [--png]
//
// Writes textures.bmp, palette.bmp, splash.bmp, toolbar.bmp, toolbar.png, their 2x forms
// toolbar-2x.bmp and toolbar-2x.png, and the icons under
// icons/. --png also writes a PNG beside every BMP, for looking at the pictures. Exits with 2
// on a wrong command line and 1 when a file cannot be written.
#include <cstdio>
#include <cstring>
#include <string>

#include "encode.h"
#include "pictures.h"
#include "textures.h"

namespace {

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

bool Write(const std::string& path, const img::Bytes& bytes) {
  if (!img::WriteFile(path, bytes)) {
    std::fprintf(stderr, "vantorel_images: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  bool png = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--png") == 0) {
      png = true;
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: vantorel_images --out DIR [--png]\n");
    return 2;
  }
  bool ok = true;
  const img::Indexed atlas = img::MakeAtlas();
  ok &= Write(out + "/textures.bmp", img::EncodeBmpIndexed(atlas, 8));
  const img::Indexed palette = img::MakePalettePicture(atlas.table);
  ok &= Write(out + "/palette.bmp", img::EncodeBmpIndexed(palette, 8));
  if (png) {
    ok &= Write(out + "/textures.png", img::EncodePng(img::ToRgba(atlas), false));
    ok &= Write(out + "/palette.png", img::EncodePng(img::ToRgba(palette), false));
  }
  const img::Rgba8 splash = img::ToRgba(img::MakeSplash());
  ok &= Write(out + "/splash.bmp", img::EncodeBmp24(splash));
  if (png) {
    ok &= Write(out + "/splash.png", img::EncodePng(splash, false));
  }
  const img::Rgba8 strip = img::MakeToolbar();
  ok &= Write(out + "/toolbar.png", img::EncodePng(strip, true));
  ok &= Write(out + "/toolbar.bmp", img::EncodeBmp24(img::KeyedToolbar(strip)));
  const img::Rgba8 strip2x = img::MakeToolbar2x();
  ok &= Write(out + "/toolbar-2x.png", img::EncodePng(strip2x, true));
  ok &= Write(out + "/toolbar-2x.bmp", img::EncodeBmp24(img::KeyedToolbar(strip2x)));

  for (int size : kIconSizes) {
    const std::string s = std::to_string(size);
    ok &= Write(out + "/icons/hicolor/" + s + "x" + s + "/apps/vantorel.png",
                img::EncodePng(img::MakeIcon(img::EIcon::APPLICATION, size), true));
    ok &= Write(out + "/icons/opponent-" + s + ".png",
                img::EncodePng(img::MakeIcon(img::EIcon::OPPONENT, size), true));
    ok &= Write(out + "/icons/player-" + s + ".png",
                img::EncodePng(img::MakeIcon(img::EIcon::PLAYER, size), true));
  }
  return ok ? 0 : 1;
}
