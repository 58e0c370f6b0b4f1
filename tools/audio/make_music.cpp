// SPDX-License-Identifier: MIT
// Composes the seven background pieces "Music1.Mid" to "Music7.Mid" into the directory given as
// the only argument.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "composer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  for (int n = 1; n <= audio::kPieceCount; ++n) {
    const std::filesystem::path path = directory / ("Music" + std::to_string(n) + ".Mid");
    const std::vector<std::uint8_t> bytes = audio::ComposePiece(n);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
