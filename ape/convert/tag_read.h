#pragma once
#include <cstdint>
#include <vector>

#include "ape/ape.h"
#include "ape/convert/tag_items.h"

namespace ape {

class ApeTag;

// The fields of a tag read by our tag reader, as items (names, values and
// flags as the tag holds them).
TagItems ItemsOfTag(ApeTag& tag);
// The same from the tags the library's decoder read.
TagItems ItemsOfTag(const ape_tag* tag);

// The tag at the end of `bytes` (the last bytes of a file): an APE tag, or
// an ID3v1 tag's fields; none when there is no tag.
TagItems ReadTrailingTag(std::vector<uint8_t> bytes);

// Bytes at the end of a file that hold every tag our reader takes.
constexpr size_t kTrailingTagBytes = (size_t{16} << 20) + 2 * 32 + 128;

}  // namespace ape
