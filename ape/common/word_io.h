#pragma once
#include <cstdint>

#include "ape/container/file_io.h"

namespace ape {

// Reads `count` 32-bit little-endian words from io into host words. Whatever
// the file does not supply (end of file, failed read) is zeroed, so a short
// read never leaves stale data behind. Returns 0 or ErrorCode::ReadFailed.
// `supplied`, when given, receives the number of words that hold file data
// (a partial last word counts).
int32_t ReadWordsLe(FileIo* io, uint32_t* words, uint32_t count, uint32_t* supplied = nullptr);

}  // namespace ape
