// SPDX-License-Identifier: MIT
// What the fuzz targets share: a file that holds the current input, and the check that stops
// the run on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A path in a folder of this process under the temporary folder; the folder is removed when the
// process ends normally.
std::string FuzzPath(const char* name);

// Writes the input to the file at `path`, replacing what was there.
void WriteInput(const std::string& path, const uint8_t* data, size_t size);

// True when the text field holds a zero within its 128 bytes.
bool IsTerminated(const char* field);

// A finding: the run stops here and libFuzzer keeps the input.
inline void Check(bool promise) {
  if (!promise) {
    __builtin_trap();
  }
}
