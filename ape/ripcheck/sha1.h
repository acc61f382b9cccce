#pragma once
// SHA-1 of a byte string, for disc identifiers that are looked up by their
// digest (not for security).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ape {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest Sha1(const void* data, size_t size);
inline Sha1Digest Sha1(std::string_view text) { return Sha1(text.data(), text.size()); }

}  // namespace ape
