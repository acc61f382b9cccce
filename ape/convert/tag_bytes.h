#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ape/convert/tag_items.h"

namespace ape {

// The APE tag (version 2000, header and footer) holding `items` in their
// order, as the bytes that end a file; no items give no bytes. False with
// the reason in *error when the items cannot form a tag a reader accepts.
bool BuildTagBytes(const TagItems& items, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace ape
