/*
 * Decodes an APE file into a FLAC file through a sink that the decoder fills. Opened must run
 * first: it gathers the tags and, for a whole file, the sizes and the WAV chunks to keep. The FLAC
 * writer is created late, by Start, because its metadata needs all of these. A whole file is then
 * cut by the byte counts from its APE header, while a part goes through the WAV splitter. Commit
 * finishes the writer before the output file, and a job that ends in an error discards the output.
 */
#include "ape/convert/flac_decode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ape/codec/ape_decode.h"
#include "ape/codec/console.h"
#include "ape/ape.hpp"
#include "ape/container/wave_format.h"
#include "ape/convert/flac_writer.h"
#include "ape/convert/riff_chunks.h"
#include "ape/convert/tag_mapping.h"
#include "ape/convert/tag_read.h"
#include "ape/convert/wav_stream_splitter.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
// Turns the decoded WAV stream into FLAC.
class FlacSink final : public DecodeSink {
 public:
  // A part (a range) keeps the file's tag but its Cuesheet.
  FlacSink(OutputFile* output, bool part, std::vector<std::string>* notes)
      : output_(output), part_(part), notes_(notes) {
    // The format has to arrive before any samples, since the second callback uses the writer that
    // Start creates.
    splitter_.onFormat = [this](const WaveFormatEx& wave, int64_t dataBytes) { return Start(wave, dataBytes); };
    splitter_.onSamples = [this](const uint8_t* data, size_t bytes) {
      if (writer_->Write(data, bytes)) return true;
      error_ = writer_->Error();
      return false;
    };
  }
  bool Write(const void* data, size_t bytes) override {
    if (whole_) return WriteWhole(static_cast<const uint8_t*>(data), bytes);
    if (splitter_.Write(data, bytes)) return true;
    // A reason already set by Start or the writer is kept, as it is closer to the cause than the
    // splitter's.
    if (error_.empty()) error_ = splitter_.Error();
    return false;
  }
  bool Commit() override {
    // With no samples WriteWhole never reaches Start, so the writer is made here, for a FLAC file
    // of length 0.
    if (whole_ && writer_ == nullptr && !Start(wave_, 0)) return false;
    if (!whole_ && !splitter_.Finish()) {
      error_ = splitter_.Error();
      return false;
    }
    if (!writer_->Finish()) {
      error_ = writer_->Error();
      return false;
    }
    if (!output_->Commit()) {
      error_ = output_->Error();
      return false;
    }
    return true;
  }
  // A whole file's trailing WAV bytes go into the FLAC metadata, which is handed over when the
  // writer is created, before the first sample. A part keeps no such chunks.
  bool NeedsTrailerFirst() const override { return !part_; }
  void Opened(Decoder& decoder) override {
    // A whole file's samples are placed by its APE header, not by the WAV
    // header stored in it, which may not say (a WAV file written as a
    // stream) or may be wrong.
    const ape_stream_info info = decoder.Info();
    if (!part_) {
      FillWaveFormatEx(&wave_, static_cast<int32_t>(info.sample_rate), static_cast<int32_t>(info.bits_per_sample),
                       static_cast<int32_t>(info.channels));
      const std::vector<uint8_t> header = decoder.WavHeader();
      headerLeft_ = static_cast<int64_t>(header.size());
      // The length in bytes, from the APE header: 44100 blocks of 4 bytes make 176400. If it or
      // the block size cannot be used, whole_ stays false and the splitter takes over.
      samplesLeft_ = static_cast<int64_t>(info.total_blocks) * wave_.nBlockAlign;
      whole_ = wave_.nBlockAlign > 0 && samplesLeft_ >= 0;
      if (whole_) KeepWavChunks(decoder, info, header);
    }
    const ape_tag* tag = decoder.Tag();
    if (tag == nullptr) return;
    tags_ = ItemsOfTag(tag);
    const int at = FindTagItem(tags_, "Cuesheet");
    if (part_ && at >= 0) {
      tags_.erase(tags_.begin() + at);
      notes_->push_back("the Cuesheet item left out: it describes the whole file, not this part");
    }
  }
  const std::string& Error() const { return error_; }

 private:
  bool WriteWhole(const uint8_t* data, size_t bytes) {
    // The header may be spread over several writes. With a 44-byte header, a first write of 40
    // bytes is skipped entirely; a next one of 1000 loses 4 and passes on 996.
    const auto skip = static_cast<size_t>(std::min<int64_t>(headerLeft_, static_cast<int64_t>(bytes)));
    headerLeft_ -= static_cast<int64_t>(skip);
    data += skip;
    bytes -= skip;
    if (headerLeft_ > 0 || bytes == 0) return true;
    if (writer_ == nullptr && !Start(wave_, samplesLeft_)) return false;
    const auto take = static_cast<size_t>(std::min<int64_t>(samplesLeft_, static_cast<int64_t>(bytes)));
    samplesLeft_ -= static_cast<int64_t>(take);
    // Once samplesLeft_ is 0, whatever follows is the WAV file's trailing bytes. They are dropped
    // here and count as success, since KeepWavChunks has already dealt with them.
    if (take == 0 || writer_->Write(data, take)) return true;
    error_ = writer_->Error();
    return false;
  }

  bool Start(const WaveFormatEx& wave, int64_t dataBytes) {
    PcmFormat format;
    format.sampleRate = static_cast<int32_t>(wave.nSamplesPerSec);
    format.channels = wave.nChannels;
    format.bitsPerSample = wave.wBitsPerSample;
    // A length that is unknown or zero becomes 0 blocks, which also avoids dividing by the block
    // size in that case.
    const uint64_t blocks = dataBytes > 0 ? static_cast<uint64_t>(dataBytes) / static_cast<uint64_t>(format.BlockAlign()) : 0;
    FlacMetadata metadata = ApeToFlacTags(tags_, format.sampleRate, blocks, notes_);
    // The chunks are moved out, so Start can hand them over just once. WriteWhole and Commit check
    // for a null writer before calling it.
    metadata.riffChunks = std::move(riffChunks_);
    writer_ = FlacWriter::Create(output_, format, blocks, metadata, notes_, &error_);
    return writer_ != nullptr;
  }

  // The WAV file's chunks that a canonical header would not give back (more
  // chunks, another fmt chunk, bytes after the samples) are kept as `flac
  // --keep-foreign-metadata` keeps them, so that the FLAC file gives back
  // the WAV file byte for byte.
  void KeepWavChunks(Decoder& decoder, const ape_stream_info& info, const std::vector<uint8_t>& header) {
    // With neither a stored header nor trailing bytes there is nothing to keep.
    const bool stored = info.wav_header_bytes > 0;
    const auto trailingBytes = static_cast<int64_t>(info.wav_trailer_bytes);
    if (!stored && trailingBytes <= 0) return;
    // The limit is 64 MiB for the header and the same for the trailing bytes. Going over it, like
    // the other failures below, costs the chunks and adds a note, but the conversion goes on.
    if (header.size() > size_t{64} << 20 || trailingBytes > int64_t{64} << 20) {
      notes_->push_back("the WAV file's chunks are not kept in the FLAC file: they are too large");
      return;
    }
    const std::vector<uint8_t> trailing = trailingBytes > 0 ? decoder.WavTrailer() : std::vector<uint8_t>();
    // The trailing bytes must be as many as the APE header says, so that a short read is not kept
    // as if it were complete.
    if (header.empty() || static_cast<int64_t>(trailing.size()) != trailingBytes) {
      notes_->push_back("the WAV file's chunks are not kept in the FLAC file: they cannot be read");
      return;
    }
    uint8_t canonical[kCanonicalWavHeaderBytes];
    FillWaveHeader(canonical, static_cast<int32_t>(samplesLeft_), &wave_, 0);
    if (trailing.empty() && header.size() == sizeof canonical &&
        std::memcmp(header.data(), canonical, sizeof canonical) == 0) {
      return;  // a canonical header is what any reader of the FLAC file makes
    }
    std::string why;
    if (!SplitWavChunks(header, trailing, samplesLeft_, &riffChunks_, &why)) {
      // Clears anything a failed split has left, so that no partial set of chunks reaches the
      // metadata.
      riffChunks_.clear();
      notes_->push_back("the WAV file's chunks are not kept in the FLAC file: " + why);
    }
  }

  OutputFile* output_;
  bool part_;
  bool whole_ = false;  // placed by the APE header (set by Opened)
  WaveFormatEx wave_{};
  // Bytes still to come in the decoded stream: first those of the WAV header to skip, then those
  // of the samples to write. WriteWhole counts both down.
  int64_t headerLeft_ = 0, samplesLeft_ = 0;
  TagItems tags_;
  RiffBlocks riffChunks_;
  std::vector<std::string>* notes_;
  WavStreamSplitter splitter_;
  std::unique_ptr<FlacWriter> writer_;
  std::string error_;
};
}  // namespace

bool CanWriteFlac() { return true; }


JobResult DecodeToFlac(const char* input, const char* output, const DecodeOptions& options,
                       const ProgressFn& progress) {
  const bool part = options.skip || options.until;
  OutputPolicy policy;
  policy.replaceExisting = options.force;
  std::string error;
  std::unique_ptr<OutputFile> file = OpenOutput(output, policy, &error);
  if (file == nullptr) return JobError(error);
  std::vector<std::string> notes;
  FlacSink sink(file.get(), part, &notes);
  JobResult result = DecodeApeToSink(input, &sink, options, progress);
  // The sink knows why it refused the data, so its reason replaces the job's message.
  if (result.status == kJobError && !sink.Error().empty()) result.message = sink.Error();
  // Other results, such as one with failed frames, keep the file that was written.
  if (result.status == kJobError) file->Discard();
  // The sink's notes go ahead of the job's own.
  result.notes.insert(result.notes.begin(), notes.begin(), notes.end());
  return result;
}

}  // namespace ape
