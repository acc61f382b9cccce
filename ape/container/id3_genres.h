#pragma once
#include <cstdint>

namespace ape {

// Number of genres an ID3v1 genre byte can name (0-147).
constexpr int32_t kId3GenreCount = 148;

// The genre an ID3v1 genre byte stands for; "Undefined" for 255 and for every
// value outside the table.
const char16_t* Id3GenreName(int32_t genre);

}  // namespace ape
