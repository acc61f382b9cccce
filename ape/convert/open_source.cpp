/*
 * Chooses a reader by an input's leading bytes and hands out the source only when its format fits
 * an APE file. The opened input moves into the reader, which owns it from then on. The format
 * check comes last, since the reader must have parsed the header before Format() means anything.
 */
#include "ape/convert/byte_input.h"
#include "ape/convert/pcm_source.h"

namespace ape {
namespace {
#if !APE_CONVERT_WITH_LIBS
// Which library reads a kind, for the message of a build without it.
const char* LibraryOf(InputKind kind) {
  // The default stands for AIFF and CAF; the WAV kinds have their reader in either build.
  switch (kind) {
    case InputKind::Flac: return "libFLAC";
    case InputKind::WavPack: return "the WavPack library";
    default: return "libsndfile";
  }
}
#endif
}  // namespace

std::unique_ptr<PcmSource> OpenPcmSource(const char* name, const SourceOptions& options, std::string* error) {
  std::unique_ptr<ByteInput> input = ByteInput::Open(name, error);
  if (input == nullptr) return nullptr;
  // Copied now, because input is empty once moved into a reader and later messages still need the
  // name.
  const std::string path = input->Name();
  const InputKind kind = SniffInput(input->Head().data(), input->Head().size());
  std::unique_ptr<PcmSource> source;
  switch (kind) {
    case InputKind::Unknown:
      *error = path + (input->Head().empty() ? ": empty input" : ": not an audio file apetool reads") +
               " (WAV, FLAC, AIFF, Wave64, RF64, CAF or WavPack)";
      return nullptr;
    case InputKind::Ape:
      *error = path + ": already an APE file";
      return nullptr;
    case InputKind::Wav:
    case InputKind::Wave64:
    case InputKind::Rf64: source = OpenWavSource(std::move(input), error); break;
#if APE_CONVERT_WITH_LIBS
    case InputKind::Flac: source = OpenFlacSource(std::move(input), options, error); break;
    case InputKind::WavPack: source = OpenWavPackSource(std::move(input), error); break;
    case InputKind::Aiff:
    case InputKind::Caf: source = OpenSndfileSource(std::move(input), kind, error); break;
#else
    default:
      (void)options;
      *error = path + ": " + InputKindName(kind) + " input is not available in this build of apetool (built without " +
               LibraryOf(kind) + ")";
      return nullptr;
#endif
  }
  if (source == nullptr) return nullptr;
  const PcmFormat& format = source->Format();
  // PcmFormat has no field for floating point, so false is passed and OpenSndfileSource refuses
  // such samples itself. A 32-bit AIFF file gets this far and fails here on its depth.
  const std::string why =
      WhyNotStorable(format.channels, format.bitsPerSample, false, format.sampleRate);
  if (!why.empty()) {
    *error = path + ": cannot become an APE file: " + why;
    return nullptr;
  }
  return source;
}

}  // namespace ape
