#pragma once
// A private temporary folder per fuzzing process, for targets whose code
// under test opens files by name.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The folder, made on first use under $TMPDIR (or /tmp) and removed at exit.
const std::string& TempFolder();
// Writes the bytes to TempFolder()/name (replacing it) and returns the path.
std::string WriteTempFile(const std::string& name, const uint8_t* data, size_t size);

}  // namespace fuzz
