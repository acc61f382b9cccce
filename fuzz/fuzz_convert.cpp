// The inputs of `apetool encode` in other formats over arbitrary bytes: the
// readers by content (our glue around libFLAC, libsndfile and the WavPack
// library, the stream input, the tags they give), the tag mapping both
// ways, the sheet text that a FLAC cue-sheet block is read back from, and a
// WAV file's chunks joined from FLAC "riff" blocks and split again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ape/convert/cue_sheet_text.h"
#include "ape/convert/pcm_source.h"
#include "ape/convert/riff_chunks.h"
#include "ape/convert/tag_mapping.h"
#include "ape/convert/tag_read.h"
#include "temp_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteTempFile("in.audio", data, size);
  std::string error;
  std::unique_ptr<ape::PcmSource> source = ape::OpenPcmSource(path.c_str(), ape::SourceOptions{}, &error);
  if (source == nullptr) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();  // one line, always
  } else {
    const int64_t align = source->Format().BlockAlign();
    if (align <= 0 || align > 6) __builtin_trap();
    std::vector<uint8_t> buffer(static_cast<size_t>(align) * 4096);
    // Reading ends, at the latest, a little after the input's bytes.
    int64_t total = 0;
    for (;;) {
      const int64_t got = source->Read(buffer.data(), 4096);
      if (got <= 0) break;
      total += got * align;
      if (total > int64_t{64} << 20) __builtin_trap();
    }
    source->TrailingBytes();
    std::vector<std::string> notes;
    const ape::FlacMetadata flac = ape::ApeToFlacTags(source->Tags(), source->Format().sampleRate,
                                                      static_cast<uint64_t>(total / align), &notes);
    ape::FlacToApeTags(flac, source->Format().sampleRate, "x.ape", &notes);
  }
  // The same bytes as the end of a file with an APE tag, and as a sheet.
  std::vector<std::string> notes;
  const ape::TagItems items = ape::ReadTrailingTag(std::vector<uint8_t>(data, data + size));
  ape::FlacToApeTags(ape::ApeToFlacTags(items, 44100, 44100 * 60, &notes), 44100, "x.ape", &notes);
  std::string name;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<ape::FlacCueSheet> sheet = ape::CueSheetTextToBlock(text, 44100, 44100 * 600, &name);
  if (sheet) {
    const std::optional<std::string> again = ape::CueSheetBlockToText(*sheet, 44100, name);
    if (again && *again != text && ape::CueSheetTextToBlock(*again, 44100, 44100 * 600, &name) != sheet) {
      __builtin_trap();  // the sheet written out must read back as the same block
    }
  }
  // The bytes as riff blocks (each a 16-bit length, then its bytes): blocks
  // that join must split back into blocks that join to the same bytes.
  ape::RiffBlocks blocks;
  for (size_t at = 0; at + 2 <= size;) {
    const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
    blocks.emplace_back(data + at + 2, data + at + 2 + length);
    at += 2 + length;
  }
  std::vector<uint8_t> header, trailing;
  std::string why;
  if (ape::JoinWavChunks(blocks, &header, &trailing, &why)) {
    const uint8_t* size32 = header.data() + header.size() - 4;
    const int64_t declared = size32[0] | size32[1] << 8 | size32[2] << 16 | int64_t{size32[3]} << 24;
    ape::RiffBlocks again;
    if (ape::SplitWavChunks(header, trailing, declared, &again, &why)) {
      std::vector<uint8_t> header2, trailing2;
      if (!ape::JoinWavChunks(again, &header2, &trailing2, &why) || header2 != header || trailing2 != trailing) {
        __builtin_trap();
      }
    }
  } else if (why.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
