#include "ape/convert/riff_chunks.h"

#include <cstring>

namespace ape {
namespace {

uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool Is(const uint8_t* id, const char* text) { return std::memcmp(id, text, 4) == 0; }

// A chunk's id is four printable ASCII characters.
bool ChunkId(const uint8_t* id) {
  for (int i = 0; i < 4; ++i) {
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  }
  return true;
}

// A data chunk's size that a writer left open: the samples run to the end.
bool OpenSize(uint32_t size) { return size == 0 || size == 0xFFFFFFFFu; }

// Cuts bytes[at, end) into whole chunks, one block each; the last chunk may
// lack its pad byte (a file that ends there).
bool Chunks(const std::vector<uint8_t>& bytes, size_t at, size_t end, RiffBlocks* blocks, const char* where,
            std::string* why) {
  while (at < end) {
    const uint64_t size = end - at >= 8 ? Get32(&bytes[at + 4]) : 0;
    const uint64_t whole = 8 + size + (size & 1);
    if (end - at < 8 || !ChunkId(&bytes[at]) || (whole > end - at && 8 + size != end - at)) {
      *why = std::string("the bytes ") + where + " are no RIFF chunks";
      return false;
    }
    const size_t take = static_cast<size_t>(whole <= end - at ? whole : 8 + size);
    blocks->emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
  }
  return true;
}

}  // namespace

bool SplitWavChunks(const std::vector<uint8_t>& header, const std::vector<uint8_t>& trailing, int64_t dataBytes,
                    RiffBlocks* blocks, std::string* why) {
  blocks->clear();
  if (header.size() < 12 + 8 || !Is(header.data(), "RIFF") || !Is(header.data() + 8, "WAVE")) {
    *why = "the stored WAV header is no RIFF/WAVE header";
    return false;
  }
  const size_t dataAt = header.size() - 8;
  if (!Is(&header[dataAt], "data")) {
    *why = "the stored WAV header does not end with the data chunk's header";
    return false;
  }
  blocks->emplace_back(header.begin(), header.begin() + 12);
  if (!Chunks(header, 12, dataAt, blocks, "before the samples", why)) return false;
  // Chunks before the samples have their pad bytes.
  if (blocks->back().size() % 2 != 0) {
    *why = "a chunk before the samples lacks its pad byte";
    return false;
  }
  blocks->emplace_back(header.begin() + static_cast<std::ptrdiff_t>(dataAt), header.end());
  const uint32_t declared = Get32(&header[dataAt + 4]);
  if (OpenSize(declared)) {
    if (!trailing.empty()) {
      *why = "bytes follow samples whose length the WAV header leaves open";
      return false;
    }
    return true;
  }
  if (declared != static_cast<uint64_t>(dataBytes)) {
    *why = "the data chunk's size disagrees with its samples (a partial block, or a file cut short)";
    return false;
  }
  // The pad byte of an odd data chunk is not kept; one that is missing (the
  // file ends there) comes back as well, as flac gives it back.
  const size_t pad = (declared & 1) != 0 && !trailing.empty() ? 1 : 0;
  return Chunks(trailing, pad, trailing.size(), blocks, "after the samples", why);
}

bool JoinWavChunks(const RiffBlocks& blocks, std::vector<uint8_t>* header, std::vector<uint8_t>* trailing,
                   std::string* why) {
  header->clear();
  trailing->clear();
  if (blocks.empty() || blocks[0].size() != 12 || !Is(blocks[0].data(), "RIFF") || !Is(blocks[0].data() + 8, "WAVE")) {
    *why = "its first riff block is no RIFF/WAVE header";
    return false;
  }
  header->insert(header->end(), blocks[0].begin(), blocks[0].end());
  bool afterData = false;
  bool haveFormat = false;
  for (size_t i = 1; i < blocks.size(); ++i) {
    const std::vector<uint8_t>& block = blocks[i];
    if (block.size() < 8 || !ChunkId(block.data())) {
      *why = "a riff block holds no chunk";
      return false;
    }
    const uint64_t size = Get32(&block[4]);
    if (!afterData && Is(block.data(), "data")) {
      if (block.size() != 8 || !haveFormat) {
        *why = block.size() != 8 ? "its data chunk's block is not a chunk header" : "its data chunk comes before fmt";
        return false;
      }
      header->insert(header->end(), block.begin(), block.end());
      afterData = true;
      if (OpenSize(static_cast<uint32_t>(size))) {
        if (i + 1 != blocks.size()) {
          *why = "riff blocks follow samples whose length is left open";
          return false;
        }
      } else if ((size & 1) != 0) {
        trailing->push_back(0);
      }
      continue;
    }
    // A chunk's block holds the whole chunk; the very last may lack its pad.
    const bool last = i + 1 == blocks.size();
    if (block.size() != 8 + size + (size & 1) && !(last && block.size() == 8 + size)) {
      *why = "a riff block's size disagrees with its chunk's";
      return false;
    }
    if (!afterData && Is(block.data(), "fmt ")) haveFormat = true;
    std::vector<uint8_t>* into = afterData ? trailing : header;
    into->insert(into->end(), block.begin(), block.end());
  }
  if (!afterData) {
    *why = "its riff blocks hold no data chunk";
    return false;
  }
  return true;
}

}  // namespace ape
