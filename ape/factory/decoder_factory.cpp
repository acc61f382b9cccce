// Decoder creation: the frame decompressor from version 3930, the legacy
// decompressor below.
#include "ape/factory/decoder_factory.h"

#include <memory>
#include <new>

#include "ape/container/ape_file_info.h"
#include "ape/container/ape_info.h"
#include "ape/container/error_code.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/decoder/predictor_filters.h"
#include "ape/legacy/anti_predictor.h"
#include "ape/legacy/legacy_factory.h"

namespace ape {

Decompressor* CreateDecompressorCore(ApeInfo* info, int64_t startBlock, int64_t finishBlock,
                                     int32_t* errorCode) {
  // A null info leaves *errorCode at 0, so a nullptr result does not always come with a nonzero
  // code.
  if (info == nullptr || errorCode == nullptr || *errorCode != 0) return nullptr;
  Decompressor* decompressor = nullptr;
  try {
    const auto version = static_cast<int32_t>(info->GetInfo(InfoId::Version));
    if (version >= 3930) {
      // nothrow covers only the allocation of the object; an exception from its constructor still
      // lands in the catch below.
      decompressor = new (std::nothrow) FrameDecompressor(errorCode, info, startBlock, finishBlock);
    } else {
      decompressor = NewLegacyDecompressor(errorCode, info, startBlock, finishBlock);
    }
    if (decompressor == nullptr) return nullptr;
    // Construction can yield an object and still report failure through errorCode; such an object
    // is destroyed here and never handed out.
    if (*errorCode != 0) {
      delete decompressor;
      return nullptr;
    }
    return decompressor;
  } catch (...) {
    // Still null when the throw came from GetInfo or a constructor, and deleting null does
    // nothing.
    delete decompressor;
    *errorCode = ErrorCode::Undefined;
    return nullptr;
  }
}

std::string DescribeDecoderRefusal(const ApeFileInfo& info) {
  const int32_t version = info.version;
  const std::string file = "version " + std::to_string(version) + " files";
  // Catches 3921 to 3929. The second gap, 3891 to 3899, is tested further down, after the layout
  // checks.
  if (version > 3920 && version < 3930) {
    return "no decoder reads " + file + " (they are read up to 3920 and from 3930 on)";
  }
  if (info.channels != 1 && info.channels != 2) {
    return std::to_string(info.channels) + " channels (1 or 2 are decoded)";
  }
  if (info.bitsPerSample != 8 && info.bitsPerSample != 16 && info.bitsPerSample != 24) {
    return std::to_string(info.bitsPerSample) + " bits per sample (8, 16 or 24 are decoded)";
  }
  if (info.blocksPerFrame <= 0) return "frames of " + std::to_string(info.blocksPerFrame) + " blocks";
  const std::string level = "compression level " + std::to_string(info.compressionLevel);
  if (version >= 3930) {
    // Only a negative count marks an unknown level; a count of 0 passes. The flag selects the
    // filter set used from 3950 on.
    if (FiltersForLevel(info.compressionLevel, version >= 3950).count < 0) {
      return level + " is not one the decoder of " + file + " knows";
    }
    return "";
  }
  if (version > 3890 && version < 3900) return "no decoder reads " + file;
  // Applies to 3900 through 3920 only; older versions pass without the flag.
  if (version >= 3900 && (info.formatFlags & FormatFlag::Crc) == 0) {
    return file + " without frame checksums are not decoded";
  }
  // Builds the level's predictor just to learn whether one exists; the temporary unique_ptr frees
  // it at once.
  if (!std::unique_ptr<AntiPredictor>(CreateAntiPredictor(info.compressionLevel, version))) {
    return level + " is not one the decoder of " + file + " knows";
  }
  return "";
}

Decompressor* CreateDecompressor(ApeInfo* info, int64_t startBlock, int64_t finishBlock,
                                 int32_t* errorCode) {
  // A fresh 0 meets the core's entry condition whatever the caller's variable held, and lets
  // errorCode be null.
  int32_t error = 0;
  Decompressor* decompressor = CreateDecompressorCore(info, startBlock, finishBlock, &error);
  if (errorCode != nullptr) *errorCode = error;
  return decompressor;
}

}  // namespace ape
