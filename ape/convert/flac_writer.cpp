/*
 * Encodes PCM bytes into a FLAC stream and sends it to an OutputFile. Create runs Start, which
 * builds the metadata blocks and starts the encoder; Write then cuts the incoming bytes into whole
 * blocks for Encode, which widens them to the 32-bit samples libFLAC takes, and Finish closes the
 * stream. libFLAC hands its bytes to WriteCb, which appends them or, after a SeekCb, overwrites
 * earlier ones; position_ and end_ tell the two apart. The first failure is kept in error_,
 * whether it came from the output or the encoder.
 */
#include "ape/convert/flac_writer.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstring>

#include "ape/convert/riff_chunks.h"
#include "ape/output/output_file.h"

namespace ape {
namespace {
constexpr uint32_t kPaddingBytes = 8192;
// Bounds the size of samples_: a longer run is encoded in pieces, for stereo at most 8192 values
// at a time.
constexpr size_t kRunBlocks = 4096;

// Owns the blocks given to the encoder, so that an early return from Start releases what was made
// so far.
class MetadataBlocks {
 public:
  ~MetadataBlocks() {
    for (FLAC__StreamMetadata* block : blocks) FLAC__metadata_object_delete(block);
  }
  std::vector<FLAC__StreamMetadata*> blocks;
};

// Adds one comment, or notes why it cannot be stored. Order and repeated names are kept, as
// entries are appended.
bool AddComment(FLAC__StreamMetadata* block, const std::string& name, const std::string& value,
                std::vector<std::string>* notes) {
  FLAC__StreamMetadata_VorbisComment_Entry entry;
  // The entry is built from C strings, so a value with a zero byte inside would be cut there
  // without a word; it is refused instead.
  if (!FLAC__format_vorbiscomment_entry_value_is_legal(reinterpret_cast<const FLAC__byte*>(value.data()),
                                                       static_cast<uint32_t>(value.size())) ||
      value.find('\0') != std::string::npos ||
      !FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(), value.c_str())) {
    notes->push_back("tag " + name + " left out: not a valid Vorbis comment");
    return false;
  }
  // With false, the block takes over the entry's memory instead of copying it, so nothing is freed
  // here.
  return FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false) != 0;
}

// Returns a block the caller owns, or nullptr when memory runs out. Whether the sheet obeys FLAC's
// rules is left for Start to test.
FLAC__StreamMetadata* MakeCueSheet(const FlacCueSheet& sheet) {
  FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
  if (block == nullptr) return nullptr;
  FLAC__StreamMetadata_CueSheet& cs = block->data.cue_sheet;
  // libFLAC clears a new block, so leaving the last byte untouched keeps the text terminated: 128
  // characters fit here, and 12 in the ISRC below.
  std::strncpy(cs.media_catalog_number, sheet.catalog.c_str(), sizeof cs.media_catalog_number - 1);
  cs.lead_in = sheet.leadIn;
  cs.is_cd = sheet.isCd;
  for (size_t t = 0; t < sheet.tracks.size(); ++t) {
    const FlacCueTrack& in = sheet.tracks[t];
    if (!FLAC__metadata_object_cuesheet_insert_blank_track(block, static_cast<uint32_t>(t))) {
      FLAC__metadata_object_delete(block);
      return nullptr;
    }
    // Inserting a track may move the array, so the reference is taken after the insertion and anew
    // for each track.
    FLAC__StreamMetadata_CueSheet_Track& track = cs.tracks[t];
    track.offset = in.offset;
    track.number = static_cast<FLAC__byte>(in.number);
    std::strncpy(track.isrc, in.isrc.c_str(), sizeof track.isrc - 1);
    track.type = in.audio ? 0 : 1;
    track.pre_emphasis = in.preEmphasis ? 1 : 0;
    for (size_t i = 0; i < in.indices.size(); ++i) {
      FLAC__StreamMetadata_CueSheet_Index index{};
      index.offset = in.indices[i].offset;
      index.number = static_cast<FLAC__byte>(in.indices[i].number);
      if (!FLAC__metadata_object_cuesheet_track_insert_index(block, static_cast<uint32_t>(t),
                                                             static_cast<uint32_t>(i), index)) {
        FLAC__metadata_object_delete(block);
        return nullptr;
      }
    }
  }
  return block;
}

// Returns nullptr both when memory runs out and when libFLAC finds the picture illegal; Start
// notes the two alike and goes on without it.
FLAC__StreamMetadata* MakePicture(const FlacPicture& picture) {
  FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
  if (block == nullptr) return nullptr;
  FLAC__StreamMetadata_Picture& p = block->data.picture;
  p.type = static_cast<FLAC__StreamMetadata_Picture_Type>(picture.type);
  p.width = picture.width;
  p.height = picture.height;
  p.depth = picture.depth;
  p.colors = picture.colors;
  // The setters want writable pointers, hence the local copies; with true, libFLAC makes its own,
  // so these may go at return.
  std::string mime = picture.mime;
  std::string description = picture.description;
  if (!FLAC__metadata_object_picture_set_mime_type(block, mime.data(), true) ||
      !FLAC__metadata_object_picture_set_description(block, reinterpret_cast<FLAC__byte*>(description.data()),
                                                     true) ||
      !FLAC__metadata_object_picture_set_data(
          block, reinterpret_cast<FLAC__byte*>(const_cast<char*>(picture.data.data())),
          static_cast<FLAC__uint32>(picture.data.size()), true) ||
      !FLAC__format_picture_is_legal(&block->data.picture, nullptr)) {
    FLAC__metadata_object_delete(block);
    return nullptr;
  }
  return block;
}

class LibFlacWriter final : public FlacWriter {
 public:
  LibFlacWriter(OutputFile* output, const PcmFormat& format) : output_(output), format_(format) {}
  ~LibFlacWriter() override {
    // The encoder still points at the blocks in blocks_, which is destroyed after this body has
    // run.
    if (encoder_ != nullptr) FLAC__stream_encoder_delete(encoder_);
  }

  // Returns an empty string on success, else the reason. Settings and metadata must be in place
  // before the init call, as libFLAC refuses them afterwards.
  std::string Start(uint64_t totalBlocks, const FlacMetadata& metadata, std::vector<std::string>* notes) {
    encoder_ = FLAC__stream_encoder_new();
    if (encoder_ == nullptr) return "out of memory";
    FLAC__stream_encoder_set_channels(encoder_, static_cast<uint32_t>(format_.channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder_, static_cast<uint32_t>(format_.bitsPerSample));
    FLAC__stream_encoder_set_sample_rate(encoder_, static_cast<uint32_t>(format_.sampleRate));
    FLAC__stream_encoder_set_compression_level(encoder_, 5);
    if (totalBlocks > 0) FLAC__stream_encoder_set_total_samples_estimate(encoder_, totalBlocks);
    // A frame header holds such a rate as 16 bits of tens of Hz, at most 65535 * 10. For a higher
    // one, such as 768000, libFLAC will not start while the streamable subset is demanded.
    if (format_.sampleRate > 655350) FLAC__stream_encoder_set_streamable_subset(encoder_, false);

    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (comments == nullptr) return "out of memory";
    // Handed to blocks_ before it is filled, so later returns need no cleanup. The encoder reads
    // it at the init call, so the cue-sheet text can still be added below.
    blocks_.blocks.push_back(comments);
    for (const auto& [name, value] : metadata.comments) AddComment(comments, name, value, notes);
    if (metadata.cueSheet) {
      FLAC__StreamMetadata* sheet = MakeCueSheet(*metadata.cueSheet);
      // With is_cd set, the CD rules apply too, such as track offsets in multiples of 588 samples,
      // a 75th of a second at 44100 Hz.
      if (sheet != nullptr && FLAC__format_cuesheet_is_legal(&sheet->data.cue_sheet, sheet->data.cue_sheet.is_cd,
                                                             nullptr)) {
        blocks_.blocks.push_back(sheet);
      } else {
        // A refused sheet never reached blocks_, so it must be deleted here.
        if (sheet != nullptr) FLAC__metadata_object_delete(sheet);
        AddComment(comments, "CUESHEET", metadata.cueSheetText, notes);
      }
    }
    for (const FlacPicture& picture : metadata.pictures) {
      FLAC__StreamMetadata* block = MakePicture(picture);
      if (block == nullptr) {
        notes->push_back("a picture left out: FLAC refuses it");
        continue;
      }
      blocks_.blocks.push_back(block);
    }
    // The WAV file's chunks, where flac puts them: after the tags, before
    // the padding.
    for (const std::vector<uint8_t>& chunk : metadata.riffChunks) {
      FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
      if (block == nullptr) return "out of memory";
      blocks_.blocks.push_back(block);
      std::memcpy(block->data.application.id, kRiffApplicationId, sizeof kRiffApplicationId);
      std::vector<uint8_t> data = chunk;
      if (!FLAC__metadata_object_application_set_data(block, data.data(), static_cast<uint32_t>(data.size()), true))
        return "out of memory";
    }
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    if (padding == nullptr) return "out of memory";
    padding->length = kPaddingBytes;
    blocks_.blocks.push_back(padding);
    // libFLAC keeps pointers to these blocks and makes no copies, so they must live as long as the
    // encoder uses them.
    FLAC__stream_encoder_set_metadata(encoder_, blocks_.blocks.data(), static_cast<uint32_t>(blocks_.blocks.size()));

    const bool seekable = output_->CanSeek();
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
        encoder_, WriteCb, seekable ? SeekCb : nullptr, seekable ? TellCb : nullptr, nullptr, this);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
      // Starting the encoder already writes the stream's head through WriteCb, so the output may
      // have failed here; its reason says more than the status.
      if (!error_.empty()) return error_;
      return std::string("cannot start the FLAC encoder: ") + FLAC__StreamEncoderInitStatusString[status];
    }
    return "";
  }

  // Takes runs cut anywhere. For 16-bit stereo, 10 bytes give two blocks of 4 and leave 2 bytes in
  // partial_, which the next call completes before it encodes from its own data.
  bool Write(const uint8_t* pcm, size_t bytes) override {
    const auto align = static_cast<size_t>(format_.BlockAlign());
    // A block split between two runs waits for its other part.
    while (bytes > 0) {
      // Covers both ends of a run: bytes that complete a block begun earlier, and a tail too short
      // for a block.
      if (!partial_.empty() || bytes < align) {
        const size_t take = std::min(bytes, align - partial_.size());
        partial_.insert(partial_.end(), pcm, pcm + take);
        pcm += take;
        bytes -= take;
        if (partial_.size() == align) {
          if (!Encode(partial_.data(), 1)) return false;
          partial_.clear();
        }
        continue;
      }
      // At 4 bytes a block, 40000 bytes are encoded as 4096, 4096 and 1808 blocks.
      const size_t blocks = std::min(bytes / align, kRunBlocks);
      if (!Encode(pcm, blocks)) return false;
      pcm += blocks * align;
      bytes -= blocks * align;
    }
    return true;
  }

  // Call it once, after the last Write. Bytes left in partial_ mean the input was cut inside a
  // block, and the encoder is then not finished.
  bool Finish() override {
    if (!partial_.empty()) {
      error_ = "the samples end inside a block";
      return false;
    }
    // Encodes what libFLAC still buffers and, if the output can seek, goes back through SeekCb and
    // WriteCb to fill in the STREAMINFO block, so the output can still fail here.
    const bool ok = FLAC__stream_encoder_finish(encoder_) != 0;
    if (!ok && error_.empty()) {
      error_ = std::string("FLAC encoding failed: ") +
               FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder_)];
    }
    // An error from an earlier Write makes this false even if the encoder itself ends well.
    return ok && error_.empty();
  }

  const std::string& Error() const override { return error_; }

 private:
  // Needs blocks * BlockAlign() bytes at pcm.
  bool Encode(const uint8_t* pcm, size_t blocks) {
    const size_t count = blocks * static_cast<size_t>(format_.channels);
    samples_.resize(count);
    const int32_t bytes = format_.bitsPerSample / 8;
    for (size_t i = 0; i < count; ++i) {
      if (bytes == 1) {
        // Unsigned 8-bit values move to the signed range FLAC uses: 0, 128 and 255 become -128, 0
        // and 127.
        samples_[i] = static_cast<int32_t>(*pcm++) - 128;
      } else if (bytes == 2) {
        samples_[i] = static_cast<int16_t>(pcm[0] | (pcm[1] << 8));
        pcm += 2;
      } else {
        const uint32_t u = pcm[0] | (pcm[1] << 8) | (static_cast<uint32_t>(pcm[2]) << 16);
        // Moves bit 23 into the sign bit and back, which extends the sign: FE FF FF is read as
        // 0x00FFFFFE, becomes 0xFFFFFE00 and ends as -2.
        samples_[i] = static_cast<int32_t>(u << 8) >> 8;
        pcm += 3;
      }
    }
    // The length is counted per channel, so blocks is passed and not count.
    if (!FLAC__stream_encoder_process_interleaved(encoder_, samples_.data(), static_cast<uint32_t>(blocks))) {
      if (error_.empty()) {
        error_ = std::string("FLAC encoding failed: ") +
                 FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder_)];
      }
      return false;
    }
    return true;
  }

  static FLAC__StreamEncoderWriteStatus WriteCb(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                uint32_t, uint32_t, void* self) {
    auto* writer = static_cast<LibFlacWriter*>(self);
    // Below end_ the bytes replace written ones. With end_ at 5000000 and position_ set to 26, a
    // 16-byte signature goes out through WriteAt; position_ becomes 42 and end_ stays.
    const bool ok = writer->position_ < writer->end_
                        ? writer->output_->WriteAt(writer->position_, buffer, bytes)
                        : writer->output_->Write(buffer, bytes);
    if (!ok) {
      if (writer->error_.empty()) writer->error_ = writer->output_->Error();
      return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    writer->position_ += bytes;
    writer->end_ = std::max(writer->end_, writer->position_);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }

  // Just records the place; WriteCb acts on it at the next write.
  static FLAC__StreamEncoderSeekStatus SeekCb(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* self) {
    auto* writer = static_cast<LibFlacWriter*>(self);
    // A place past the end would leave a gap, since WriteCb appends there without regard to
    // position_. The end itself is allowed and means appending.
    if (offset > writer->end_) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    writer->position_ = offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }

  static FLAC__StreamEncoderTellStatus TellCb(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* self) {
    *offset = static_cast<LibFlacWriter*>(self)->position_;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }

  // Not owned: it must outlive the writer, and the caller commits it.
  OutputFile* output_;
  PcmFormat format_;
  FLAC__StreamEncoder* encoder_ = nullptr;
  MetadataBlocks blocks_;
  std::vector<int32_t> samples_;
  // Start of a block whose remaining bytes have not come yet; shorter than one block between
  // calls.
  std::vector<uint8_t> partial_;
  uint64_t position_ = 0;  // where the next write goes
  uint64_t end_ = 0;       // bytes written so far
  std::string error_;
};
}  // namespace

// On failure the half-built writer is destroyed with its encoder and blocks, while entries already
// added to *notes remain.
std::unique_ptr<FlacWriter> FlacWriter::Create(OutputFile* output, const PcmFormat& format, uint64_t totalBlocks,
                                               const FlacMetadata& metadata, std::vector<std::string>* notes,
                                               std::string* error) {
  auto writer = std::make_unique<LibFlacWriter>(output, format);
  const std::string reason = writer->Start(totalBlocks, metadata, notes);
  if (!reason.empty()) {
    *error = reason;
    return nullptr;
  }
  return writer;
}

}  // namespace ape
