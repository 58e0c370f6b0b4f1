// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "records/position.h"

namespace {

// A plain array, so that it outlives the exit handler that removes the folder.
char g_folder[4096];

const char* Folder() {
  // An empty name marks the first call; mkdtemp then replaces the X's in place, so later calls
  // return the same folder.
  if (g_folder[0] == '\0') {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "vantorel-fuzz-XXXXXX").string();
    Check(pattern.size() < sizeof g_folder);
    std::memcpy(g_folder, pattern.c_str(), pattern.size() + 1);
    Check(mkdtemp(g_folder) != nullptr);
    std::atexit([] {
      // With an error code to fill, remove_all does not throw a file system failure out of the
      // exit handler.
      std::error_code ignored;
      std::filesystem::remove_all(g_folder, ignored);
    });
  }
  return g_folder;
}

}  // namespace

std::string FuzzPath(const char* name) {
  return std::string(Folder()) + "/" + name;
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  // An empty input skips fwrite, since data may be null then.
  Check(size == 0 || std::fwrite(data, 1, size, file) == size);
  // Buffered bytes may be written only at fclose, so its result counts too.
  Check(std::fclose(file) == 0);
}

bool IsTerminated(const char* field) {
  return std::memchr(field, 0, TEXT_FIELD_SIZE) != nullptr;
}
