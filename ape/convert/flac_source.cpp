/*
 * Decodes a FLAC stream into interleaved PCM bytes as WAV files hold them, and turns its metadata
 * into APE tags and a stored WAV header. OpenFlacSource runs Open, which collects the metadata
 * through MetadataCb; format_ and totalBlocks_ come from there, so Read and Seek need Open to have
 * succeeded. Read asks libFLAC for a frame, ReadCb feeds it from the input, WriteCb leaves the
 * samples in pending_, and Read copies them out. A callback can only tell libFLAC to stop, so it
 * leaves the reason in error_, which stays set and ends reading.
 */
#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

#include "ape/codec/wav_reader.h"
#include "ape/convert/byte_input.h"
#include "ape/convert/pcm_source.h"
#include "ape/convert/riff_chunks.h"
#include "ape/convert/tag_mapping.h"

namespace ape {
namespace {

// Copies everything out, because the block belongs to libFLAC and is gone once the metadata
// callback returns. The picture data may hold zero bytes, so it is taken by length, unlike the two
// C strings.
FlacPicture ToPicture(const FLAC__StreamMetadata_Picture& p) {
  FlacPicture picture;
  picture.type = static_cast<uint32_t>(p.type);
  picture.mime = p.mime_type != nullptr ? p.mime_type : "";
  picture.description = p.description != nullptr ? reinterpret_cast<const char*>(p.description) : "";
  picture.width = p.width;
  picture.height = p.height;
  picture.depth = p.depth;
  picture.colors = p.colors;
  picture.data.assign(reinterpret_cast<const char*>(p.data), p.data_length);
  return picture;
}

FlacCueSheet ToCueSheet(const FLAC__StreamMetadata_CueSheet& c) {
  FlacCueSheet sheet;
  // The catalog number and the ISRC are fixed arrays, so strnlen keeps a text that fills its array
  // from being read past the end.
  sheet.catalog.assign(c.media_catalog_number, strnlen(c.media_catalog_number, sizeof c.media_catalog_number));
  sheet.leadIn = c.lead_in;
  sheet.isCd = c.is_cd != 0;
  for (uint32_t t = 0; t < c.num_tracks; ++t) {
    const FLAC__StreamMetadata_CueSheet_Track& in = c.tracks[t];
    FlacCueTrack track;
    track.offset = in.offset;
    track.number = in.number;
    track.isrc.assign(in.isrc, strnlen(in.isrc, sizeof in.isrc));
    // FLAC marks an audio track with type 0 and a data track with 1, so the flag is the inverse of
    // the stored bit.
    track.audio = in.type == 0;
    track.preEmphasis = in.pre_emphasis != 0;
    for (uint32_t i = 0; i < in.num_indices; ++i) track.indices.push_back({in.indices[i].offset, in.indices[i].number});
    sheet.tracks.push_back(std::move(track));
  }
  return sheet;
}

// A FLAC stream through libFLAC's stream decoder, fed from the input, so
// that a pipe works as well as a file. The stream's MD5 signature is
// checked at its end, and every decoding error fails the source: the PCM
// must be exact or not be had at all.
class FlacSource final : public PcmSource {
 public:
  explicit FlacSource(std::unique_ptr<ByteInput> input) : input_(std::move(input)) { kind_ = InputKind::Flac; }
  ~FlacSource() override {
    // The body of the destructor runs before the members go, so the decoder is deleted while the
    // input its callbacks use still exists.
    if (decoder_ != nullptr) FLAC__stream_decoder_delete(decoder_);
  }

  // Returns an empty string on success, else the reason. The settings come before the init call,
  // since libFLAC accepts them only on a decoder that is not yet started.
  std::string Open(const SourceOptions& options) {
    decoder_ = FLAC__stream_decoder_new();
    if (decoder_ == nullptr) return "out of memory";
    FLAC__stream_decoder_set_md5_checking(decoder_, true);
    // libFLAC passes on just STREAMINFO unless told otherwise, so a block type that MetadataCb is
    // to see must be asked for here.
    FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_PICTURE);
    FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_CUESHEET);
    // Application blocks are let through by id. MetadataCb relies on this list: what is neither
    // "riff" nor "aiff" it takes for Wave64, so a new id here needs a case there.
    for (const char* id : {"riff", "aiff", "w64 "}) {
      FLAC__stream_decoder_set_metadata_respond_application(decoder_, reinterpret_cast<const FLAC__byte*>(id));
    }
    // A file can seek (to a track of an album image); a stream is read in order.
    const bool seekable = input_->CanSeek();
    // The four callbacks for seeking are given together or not at all, as libFLAC refuses a seek
    // callback without the others.
    if (FLAC__stream_decoder_init_stream(decoder_, ReadCb, seekable ? SeekCb : nullptr, seekable ? TellCb : nullptr,
                                         seekable ? LengthCb : nullptr, seekable ? EofCb : nullptr, WriteCb,
                                         MetadataCb, ErrorCb, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
      return "cannot start the FLAC decoder";
    }
    // libFLAC may return true after reporting an error through ErrorCb, so error_ is tested too.
    // Without STREAMINFO there would be no format to size the PCM by.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || !error_.empty() || !haveInfo_) {
      return error_.empty() ? "not a FLAC stream, or its metadata is damaged" : error_;
    }
    // Done after the last metadata block, since the mapping needs the comments, pictures and cue
    // sheet together, and the sample rate from STREAMINFO.
    tags_ = FlacToApeTags(metadata_, format_.sampleRate, options.sheetAudioName, &tagNotes_);
    UseForeignChunks();
    return "";
  }

  std::vector<uint8_t> TrailingBytes() override { return trailing_; }

  // Moves to a sample counted per channel, from 0 to totalBlocks_ inclusive. A target out of range
  // or an input that cannot seek is refused with nothing changed; a seek that fails inside libFLAC
  // sets error_, and from then on Read returns -1.
  bool Seek(int64_t block) override {
    if (!input_->CanSeek() || block < 0 || (totalBlocks_ >= 0 && block > totalBlocks_)) return false;
    // Bytes left from the old position must go before libFLAC seeks, because WriteCb appends the
    // target's samples to pending_ during the call itself.
    pending_.clear();
    pendingAt_ = 0;
    ended_ = false;
    if (totalBlocks_ >= 0 && block == totalBlocks_) {
      // libFLAC seeks only to a sample that exists.
      decoded_ = block;
      ended_ = true;
      return true;
    }
    // The write callback gets the target's frame from the target on.
    decoded_ = block;
    // Looking for the target, libFLAC meets bytes that are not a frame's
    // start and says so; those are not damage.
    seeking_ = true;
    // With decoded_ already at the target, WriteCb's addition gives the right position. For block
    // 10000 in frames of 4096, the frame covers 8192 to 12287, WriteCb gets its last 2288 samples
    // and decoded_ becomes 12288.
    const bool sought = FLAC__stream_decoder_seek_absolute(decoder_, static_cast<FLAC__uint64>(block));
    seeking_ = false;
    if (!sought) {
      if (error_.empty()) error_ = "cannot seek to sample " + std::to_string(block);
      return false;
    }
    // An error from before this call fails the seek as well, as Read would give nothing but -1.
    if (!error_.empty()) return false;
    seeked_ = true;
    return true;
  }

  // Returns the blocks copied: fewer than asked for at the end of the stream, 0 after it, and -1
  // on an error, even if part of out was already filled. A wrong MD5 signature shows up in the
  // call that meets the end, so the audio is proven only once the caller has read that far.
  int64_t Read(uint8_t* out, int64_t blocks) override {
    if (!error_.empty()) return -1;
    const auto align = static_cast<size_t>(format_.BlockAlign());
    size_t done = 0;
    const size_t want = static_cast<size_t>(blocks) * align;
    while (done < want) {
      // A frame is often longer than one request. With 16-bit stereo, a request for 1000 blocks
      // takes 4000 of the 16384 bytes of a 4096-sample frame, and the next call goes on at
      // pendingAt_ 4000.
      if (pendingAt_ < pending_.size()) {
        const size_t n = std::min(want - done, pending_.size() - pendingAt_);
        std::memcpy(out + done, pending_.data() + pendingAt_, n);
        pendingAt_ += n;
        done += n;
        continue;
      }
      // Tested after pending_ is used up and before libFLAC is called again: the decoder has been
      // finished by then and would not process more.
      if (ended_) break;
      pending_.clear();
      pendingAt_ = 0;
      // One call may bring a frame, or no samples at all, in which case the loop asks again. A
      // reason already left by a callback says more than the decoder's state, so it is kept.
      if (!FLAC__stream_decoder_process_single(decoder_) && error_.empty()) {
        error_ = std::string("decoding failed: ") + FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder_)];
      }
      if (!error_.empty()) return -1;
      // Samples that arrive together with the end state are handed out first; the next round finds
      // pending_ empty and closes the stream.
      if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM && pending_.empty()) {
        ended_ = true;
        // WriteCb has already refused a surplus, so a difference here means samples are missing.
        // An unknown length is -1 and skips the test.
        if (totalBlocks_ > 0 && decoded_ != totalBlocks_) {
          error_ = "truncated: the stream ends after " + std::to_string(decoded_) + " of its " +
                   std::to_string(totalBlocks_) + " samples";
          return -1;
        }
        // After a seek libFLAC no longer checks the signature.
        if (!FLAC__stream_decoder_finish(decoder_) && !seeked_) {
          error_ = "damaged: the decoded audio does not match the stream's MD5 signature";
          return -1;
        }
      }
    }
    return static_cast<int64_t>(done / align);
  }

 private:
  // A WAV file's chunks kept by `flac --keep-foreign-metadata` become the
  // stored WAV header and trailing bytes, so that the APE file decodes to
  // that WAV file byte for byte, provided they describe this audio.
  void UseForeignChunks() {
    if (!foreignKind_.empty()) {
      tagNotes_.push_back("the " + foreignKind_ + " chunks kept in the FLAC file are left out: an APE file keeps a WAV file's");
    }
    // From here why carries the first reason against the chunks: each later test runs only while
    // it is empty. A refusal costs the stored header and leaves a note, but does not fail the
    // source.
    if (metadata_.riffChunks.empty()) return;
    std::vector<uint8_t> header, trailing;
    std::string why;
    WavStream wav;
    size_t at = 0;
    if (JoinWavChunks(metadata_.riffChunks, &header, &trailing, &why)) {
      why = ReadWavHeader(
          [&header, &at](void* data, size_t n) {
            // Serves the joined header as if it were a file, with a short count once its bytes run
            // out.
            const size_t take = std::min(n, header.size() - at);
            std::memcpy(data, header.data() + at, take);
            at += take;
            return take;
          },
          &wav);
    }
    if (why.empty() && (static_cast<int32_t>(wav.format.nChannels) != format_.channels ||
                        static_cast<int32_t>(wav.format.nSamplesPerSec) != format_.sampleRate ||
                        static_cast<int32_t>(wav.format.wBitsPerSample) != format_.bitsPerSample)) {
      why = "their format is not the audio's";
    }
    if (why.empty() && wav.header.size() != header.size()) why = "bytes follow the data chunk's header";
    // For 441000 blocks of 16-bit stereo the data chunk must announce 1764000 bytes. If either
    // length is unknown (negative) there is nothing to compare.
    if (why.empty() && wav.dataBytes >= 0 && totalBlocks_ >= 0 && wav.dataBytes != totalBlocks_ * format_.BlockAlign()) {
      why = "their data chunk's size is not the audio's";
    }
    if (!why.empty()) {
      tagNotes_.push_back("the WAV chunks kept in the FLAC file are left out (" + why + "): a canonical WAV header is stored");
      return;
    }
    // Both parts are stored together after the last test, so a header never stands without its
    // trailing bytes.
    wavHeader_ = std::move(header);
    trailing_ = std::move(trailing);
  }

  static FLAC__StreamDecoderReadStatus ReadCb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* self) {
    // On entry *bytes is the room in the buffer, on return the count read.
    auto* source = static_cast<FlacSource*>(self);
    *bytes = source->input_->Read(buffer, *bytes);
    // Failure is tested before the count, or a read error that gives 0 bytes would pass for the
    // end of the stream.
    if (source->input_->Failed()) {
      source->error_ = "cannot read: " + source->input_->FailureReason();
      return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }

  static FLAC__StreamDecoderSeekStatus SeekCb(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self) {
    auto* source = static_cast<FlacSource*>(self);
    return source->input_->Seek(static_cast<int64_t>(offset), SEEK_SET) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                        : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  }
  static FLAC__StreamDecoderTellStatus TellCb(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self) {
    *offset = static_cast<FLAC__uint64>(static_cast<FlacSource*>(self)->input_->Tell());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus LengthCb(const FLAC__StreamDecoder*, FLAC__uint64* length, void* self) {
    const int64_t size = static_cast<FlacSource*>(self)->input_->Size();
    if (size < 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
    *length = static_cast<FLAC__uint64>(size);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }
  // The end is found by reading, as on a stream, so that a file cut
  // inside a frame reads as truncated either way.
  static FLAC__bool EofCb(const FLAC__StreamDecoder*, void*) { return false; }

  // Interleaves libFLAC's separate channel buffers into pending_, low byte first. It appends and
  // never clears; Read and Seek empty the buffer beforehand.
  static FLAC__StreamDecoderWriteStatus WriteCb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* self) {
    auto* source = static_cast<FlacSource*>(self);
    const FLAC__FrameHeader& h = frame->header;
    // The room in pending_ is reckoned from format_ while the loops run over the frame's own
    // channels, so a frame with more channels would write past the end.
    if (static_cast<int32_t>(h.channels) != source->format_.channels ||
        static_cast<int32_t>(h.bits_per_sample) != source->format_.bitsPerSample) {
      source->error_ = "damaged: a frame's format differs from the stream's";
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const int32_t bytesPerSample = source->format_.bitsPerSample / 8;
    const size_t at = source->pending_.size();
    source->pending_.resize(at + static_cast<size_t>(h.blocksize) * static_cast<size_t>(source->format_.BlockAlign()));
    uint8_t* out = source->pending_.data() + at;
    // FLAC samples are signed, while 8-bit WAV samples are unsigned: -128, 0 and 127 become 0, 128
    // and 255. At 24 bits, -2 becomes the bytes FE FF FF.
    for (uint32_t i = 0; i < h.blocksize; ++i) {
      for (uint32_t c = 0; c < h.channels; ++c) {
        const int32_t v = buffer[c][i];
        if (bytesPerSample == 1) {
          *out++ = static_cast<uint8_t>(v + 128);
        } else {
          *out++ = static_cast<uint8_t>(v);
          *out++ = static_cast<uint8_t>(v >> 8);
          if (bytesPerSample == 3) *out++ = static_cast<uint8_t>(v >> 16);
        }
      }
    }
    source->decoded_ += h.blocksize;
    // The surplus samples are already in pending_, but Read sees error_ before it copies again, so
    // they are not handed out.
    if (source->totalBlocks_ > 0 && source->decoded_ > source->totalBlocks_) {
      source->error_ = "damaged: more samples than the stream announces";
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  static void MetadataCb(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* self) {
    auto* source = static_cast<FlacSource*>(self);
    switch (block->type) {
      case FLAC__METADATA_TYPE_STREAMINFO: {
        const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
        source->haveInfo_ = true;
        source->format_.sampleRate = static_cast<int32_t>(info.sample_rate);
        source->format_.channels = static_cast<int32_t>(info.channels);
        source->format_.bitsPerSample = static_cast<int32_t>(info.bits_per_sample);
        // 0 says the length is not known; so do all 36 bits set, which
        // `flac` writes for a stream it could not go back over.
        constexpr FLAC__uint64 kAllOnes = (FLAC__uint64{1} << 36) - 1;
        // STREAMINFO holds the length in 36 bits, so the second marker is 68719476735. Either one
        // turns into -1, and totalBlocks_ is therefore never 0 after this.
        const bool known = info.total_samples > 0 && info.total_samples != kAllOnes;
        source->totalBlocks_ = known ? static_cast<int64_t>(info.total_samples) : -1;
        break;
      }
      case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
        const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
        for (uint32_t i = 0; i < vc.num_comments; ++i) {
          const FLAC__StreamMetadata_VorbisComment_Entry& entry = vc.comments[i];
          const std::string text(reinterpret_cast<const char*>(entry.entry), entry.length);
          // The first equals sign divides name from value, so "TITLE=a=b" gives TITLE and "a=b".
          // An entry without one, or starting with one, has no name and is noted.
          const size_t eq = text.find('=');
          if (eq == std::string::npos || eq == 0) {
            source->tagNotes_.push_back("a Vorbis comment without a name left out");
            continue;
          }
          source->metadata_.comments.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        }
        break;
      }
      case FLAC__METADATA_TYPE_PICTURE: source->metadata_.pictures.push_back(ToPicture(block->data.picture)); break;
      case FLAC__METADATA_TYPE_CUESHEET:
        // The first cue sheet counts; a later one is ignored.
        if (!source->metadata_.cueSheet) source->metadata_.cueSheet = ToCueSheet(block->data.cue_sheet);
        break;
      case FLAC__METADATA_TYPE_APPLICATION: {
        const FLAC__StreamMetadata_Application& app = block->data.application;
        if (std::memcmp(app.id, kRiffApplicationId, sizeof kRiffApplicationId) != 0) {
          source->foreignKind_ = std::memcmp(app.id, "aiff", 4) == 0 ? "AIFF" : "Wave64";
          break;
        }
        // The block's length includes the 4-byte id, so a length of 48 means 44 bytes of data. The
        // test keeps a shorter length from wrapping round.
        const size_t bytes = block->length >= sizeof app.id ? block->length - sizeof app.id : 0;
        source->metadata_.riffChunks.emplace_back(app.data, app.data + bytes);
        break;
      }
      default: break;
    }
  }

  static void ErrorCb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self) {
    auto* source = static_cast<FlacSource*>(self);
    // Able to seek, libFLAC tells a file cut inside a frame as lost sync or
    // a bad frame header at its end; that is the truncation the end of the
    // stream reports.
    const ByteInput& input = *source->input_;
    // With an unknown length (-1) the last condition is false, so the error stands: nothing at the
    // stream's end could then report the missing samples.
    const bool cut = (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC ||
                      status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER) &&
                     input.Size() >= 0 && input.Tell() >= input.Size() && source->totalBlocks_ > source->decoded_;
    // The first error is kept, since later ones often just follow from it.
    if (source->error_.empty() && !source->seeking_ && !cut) {
      source->error_ = std::string("damaged FLAC stream (") + FLAC__StreamDecoderErrorStatusString[status] +
                       " after " + std::to_string(source->decoded_) + " samples)";
    }
  }

  std::unique_ptr<ByteInput> input_;
  FLAC__StreamDecoder* decoder_ = nullptr;
  FlacMetadata metadata_;
  std::string foreignKind_;      // chunks of another container flac kept
  std::vector<uint8_t> trailing_;  // the WAV file's bytes after the samples
  bool haveInfo_ = false;
  bool ended_ = false;
  bool seeked_ = false;   // libFLAC stops checking the MD5 signature
  bool seeking_ = false;
  // Position in the stream after the last decoded sample, not a count: Seek sets it to its target.
  int64_t decoded_ = 0;
  // Decoded bytes in whole blocks; those before pendingAt_ have been handed out.
  std::vector<uint8_t> pending_;
  size_t pendingAt_ = 0;
};
}  // namespace

// Takes over the input even when it fails: it is then released with the source, and *error names
// it.
std::unique_ptr<PcmSource> OpenFlacSource(std::unique_ptr<ByteInput> input, const SourceOptions& options,
                                          std::string* error) {
  // Taken before the move below, which leaves input empty.
  const std::string name = input->Name();
  auto source = std::make_unique<FlacSource>(std::move(input));
  const std::string reason = source->Open(options);
  if (!reason.empty()) {
    *error = name + ": " + reason;
    return nullptr;
  }
  return source;
}

}  // namespace ape
