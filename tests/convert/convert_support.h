#pragma once
// WAV samples and RF64 files for the conversion tests.
#include <cstdint>
#include <string>
#include <vector>

namespace ape::test {

// The samples of a WAV file (any header our reader takes).
std::vector<uint8_t> WavSamples(const std::string& path);

// An RF64 (or BW64, by `magic`) file holding the samples of a WAV file.
std::vector<uint8_t> Rf64(const std::string& wavPath, const char* magic);

}  // namespace ape::test
