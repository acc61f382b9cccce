/*
 * Writes an opened TrackAudio to an APE, WAV or FLAC output. WriteTrackAudio checks the target,
 * calls the writer for the format and then adds the reader's report to the result. The writers
 * share Pump, which moves the audio in chunks from the reader to a callback. WAV and FLAC go
 * through an OutputFile that is committed only after the last byte and discarded on an error; the
 * APE encoder opens its output itself. The length is declared before any audio is written, so the
 * reader must deliver exactly Blocks() blocks.
 */
#include "ape/album/track_output.h"

#include <memory>
#include <vector>

#include "ape/album/wav_info.h"
#include "ape/ape.hpp"
#include "ape/codec/console.h"
#include "ape/container/wave_format.h"
#include "ape/convert/flac_decode.h"
#include "ape/convert/flac_writer.h"
#include "ape/convert/tag_mapping.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
constexpr int64_t kChunkBlocks = 10240;

// True for 1000, 2000, 3000, 4000 and 5000 only; the 0 that a non-APE image reports fails.
bool IsEncoderLevel(int32_t level) { return level >= 1000 && level <= 5000 && level % 1000 == 0; }

// Reads the whole part in chunks into `write`; false with the reason in
// *error when reading or writing fails.
template <typename Write>
bool Pump(TrackAudio* audio, const ProgressFn& progress, std::string* error, Write write) {
  const auto align = static_cast<size_t>(audio->Format().BlockAlign());
  // The chunk is counted in blocks, so the buffer grows with the format: 40960 bytes for 16-bit
  // stereo at 4 bytes a block.
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunkBlocks) * align);
  int64_t done = 0;
  for (;;) {
    const int64_t got = audio->Read(buffer.data(), kChunkBlocks);
    if (got < 0) {
      *error = audio->Error();
      return false;
    }
    if (got == 0) return true;
    // A failed write leaves *error untouched. The callers rely on this to tell it from a failed
    // read, either by the empty text or by a flag of their own.
    if (!write(buffer.data(), static_cast<size_t>(got) * align)) return false;
    done += got;
    if (progress) progress(done, audio->Blocks());
  }
}

JobResult WriteApe(TrackAudio* audio, const std::string& path, const TrackOutputOptions& options,
                   const ProgressFn& progress) {
  const PcmFormat& pcm = audio->Format();
  ape_encoder_format format{};
  format.channels = static_cast<unsigned>(pcm.channels);
  format.sample_rate = static_cast<unsigned>(pcm.sampleRate);
  format.bits_per_sample = static_cast<unsigned>(pcm.bitsPerSample);
  const int32_t imageLevel = audio->CompressionLevel();
  // A level in the options comes first, then the image's own if the encoder has it, then 2000.
  // With level 0, a track from an image at 4000 is written at 4000, and one from a FLAC image at
  // 2000.
  format.compression_level =
      static_cast<unsigned>(options.level != 0 ? options.level : IsEncoderLevel(imageLevel) ? imageLevel : 2000);
  format.total_blocks = static_cast<uint64_t>(audio->Blocks());
  int status = APE_OK;
  Encoder encoder = Encoder::OpenFile(CommandLineTextToUtf8(path.c_str()).c_str(), format,
                                      options.force ? APE_ENCODE_REPLACE : 0, &status);
  if (!encoder) return JobError(LastErrorDetail());
  if (options.threads > 1) encoder.SetThreads(static_cast<unsigned>(options.threads));
  for (const auto& [name, value] : options.tags) {
    if (encoder.SetTagItem(name.c_str(), value.data(), value.size()) != APE_OK) return JobError(LastErrorDetail());
  }
  std::string error;
  const auto align = static_cast<size_t>(pcm.BlockAlign());
  const bool pumped = Pump(audio, progress, &error, [&](const uint8_t* data, size_t bytes) {
    // Pump hands over bytes while the encoder counts blocks, hence the division; it leaves no
    // remainder because Pump passes whole blocks.
    status = encoder.Write(data, bytes / align);
    return status == APE_OK;
  });
  // An empty `error` means the encoder refused the data, so the reason comes from the library.
  if (!pumped) return JobError(error.empty() ? LastErrorDetail() : error);
  if (encoder.Finish() != APE_OK) return JobError(LastErrorDetail());
  return JobResult{};
}

JobResult WriteWav(TrackAudio* audio, OutputFile* out, const TrackOutputOptions& options,
                   const ProgressFn& progress) {
  const PcmFormat& pcm = audio->Format();
  WaveFormatEx format;
  FillWaveFormatEx(&format, pcm.sampleRate, pcm.bitsPerSample, pcm.channels);
  // The header goes out before the audio with its sizes worked out from Blocks(), so nothing has
  // to be gone back to and filled in. That holds because a reader that runs short returns -1
  // instead of ending early.
  const int64_t pcmBytes = audio->Blocks() * pcm.BlockAlign();
  std::vector<uint8_t> header;
  if (options.wavInfo) {
    header = WavHeaderWithInfo(format, static_cast<uint64_t>(pcmBytes), InfoTextsOfItems(options.tags));
  } else {
    // RF64 past what a RIFF file holds.
    header.resize(static_cast<size_t>(StandInWavHeaderBytes(pcmBytes, 0)));
    FillStandInWavHeader(header.data(), pcmBytes, &format, 0);
  }
  if (!out->Write(header.data(), header.size())) return JobError(out->Error());
  std::string error;
  bool wrote = true;
  // `wrote` is set inside the callback and stays true when the reader was what failed, which
  // selects whose message is returned.
  if (!Pump(audio, progress, &error, [&](const uint8_t* data, size_t bytes) { return wrote = out->Write(data, bytes); }))
    return JobError(wrote ? error : out->Error());
  // The pad byte of an odd data chunk, which the INFO header's RIFF size
  // counts.
  const uint8_t pad = 0;
  if (options.wavInfo && pcmBytes % 2 == 1 && !out->Write(&pad, 1)) return JobError(out->Error());
  // Commit comes after the header, audio and pad byte; each earlier return leaves the output
  // uncommitted for WriteTrackAudio to discard.
  if (!out->Commit()) return JobError(out->Error());
  return JobResult{};
}

#if APE_CONVERT_WITH_LIBS
JobResult WriteFlac(TrackAudio* audio, OutputFile* out, const TrackOutputOptions& options,
                    const ProgressFn& progress) {
  TagItems items;
  for (const auto& [name, value] : options.tags) items.push_back({name, value, 0});
  // Collects the notes of both the tag mapping and the writer, so this object is what success
  // returns. A failure returns a new JobError without them.
  JobResult result;
  const auto blocks = static_cast<uint64_t>(audio->Blocks());
  const FlacMetadata metadata = ApeToFlacTags(items, audio->Format().sampleRate, blocks, &result.notes);
  std::string error;
  std::unique_ptr<FlacWriter> writer =
      FlacWriter::Create(out, audio->Format(), blocks, metadata, &result.notes, &error);
  if (!writer) return JobError(error);
  bool wrote = true;
  if (!Pump(audio, progress, &error,
            [&](const uint8_t* data, size_t bytes) { return wrote = writer->Write(data, bytes); }))
    return JobError(wrote ? error : writer->Error());
  // The writer works through `out`, so it must finish before `out` is committed.
  if (!writer->Finish()) return JobError(writer->Error());
  if (!out->Commit()) return JobError(out->Error());
  return result;
}
#else
// A build without libFLAC: refused before anything is opened (CanWriteFlac).
JobResult WriteFlac(TrackAudio*, OutputFile*, const TrackOutputOptions&, const ProgressFn&) {
  return JobError("FLAC output is not available in this build of apetool (built without libFLAC)");
}
#endif

}  // namespace

const char* TrackFormatName(TrackFormat format) {
  switch (format) {
    case TrackFormat::Ape: return "ape";
    case TrackFormat::Wav: return "wav";
    case TrackFormat::Flac: return "flac";
  }
  return "";
}

// Compares with the names TrackFormatName gives, so the two cannot drift apart. The match is
// exact: "flac" is found, "FLAC" is not, and *format is then left alone.
bool ParseTrackFormat(const std::string& name, TrackFormat* format) {
  for (TrackFormat f : {TrackFormat::Ape, TrackFormat::Wav, TrackFormat::Flac}) {
    if (name == TrackFormatName(f)) {
      *format = f;
      return true;
    }
  }
  return false;
}

JobResult WriteTrackAudio(TrackAudio* audio, const std::string& path, const TrackOutputOptions& options,
                          const ProgressFn& progress) {
  // Tested before the target is checked or opened, so a build that cannot write FLAC leaves an
  // existing output untouched.
  if (options.format == TrackFormat::Flac && !CanWriteFlac())
    return JobError("FLAC output is not available in this build of apetool (built without libFLAC)");
  const OutputPolicy policy{options.force, options.format == TrackFormat::Ape};
  std::string why = CheckOutputTarget(path, policy, {audio->AudioFile()});
  if (!why.empty()) return JobError(why);
  JobResult result;
  if (options.format == TrackFormat::Ape) {
    result = WriteApe(audio, path, options, progress);
  } else {
    std::unique_ptr<OutputFile> out = OpenOutput(path, policy, &why);
    if (!out) return JobError(why);
    result = options.format == TrackFormat::Wav ? WriteWav(audio, out.get(), options, progress)
                                                : WriteFlac(audio, out.get(), options, progress);
    // Only kJobError discards the output. Failed APE frames are not in the status yet, as Report
    // comes later, so a file with silence in their place is kept.
    if (result.status == kJobError) out->Discard();
  }
  if (result.status == kJobError) return result;
  result.audioBlocks = audio->Blocks();
  result.sampleRate = audio->Format().sampleRate;
  // Report must come after the writing, because the failed frames are gathered while the audio is
  // read. It runs last so that it can turn an Ok status into kJobFramesFailed; for readers that do
  // not override it, the two values set above stand.
  audio->Report(&result);
  return result;
}

}  // namespace ape
