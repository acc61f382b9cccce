// A thin C++ face over the C API of libape: owning handles that close
// themselves, results as the C functions give them. Header only; link
// libape as for C.
#ifndef APE_APE_HPP
#define APE_APE_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ape/ape.h"

namespace ape {

// The last failure on this thread in words (ape_last_error_detail).
inline std::string LastErrorDetail() { return ape_last_error_detail(); }

// Owns one ape_decoder through a unique_ptr, so a Decoder can be moved but not copied. A
// default-constructed, moved-from or failed one holds null, and the methods hand that null to the
// C functions unchecked; test operator bool first.
class Decoder {
 public:
  Decoder() = default;
  // An invalid decoder (operator bool false) on failure, *error set.
  static Decoder OpenFile(const char* path, unsigned flags = 0, int* error = nullptr) {
    return Decoder(ape_decoder_open_file(path, flags, error));
  }
  // The C side copies io, so a temporary will do, but user must outlive this Decoder and whatever
  // it is moved into.
  static Decoder OpenIo(const ape_io& io, void* user, unsigned flags = 0, int* error = nullptr) {
    return Decoder(ape_decoder_open_io(&io, user, flags, error));
  }
  explicit operator bool() const { return handle_ != nullptr; }
  ape_decoder* get() const { return handle_.get(); }

  // The call's status is dropped; the record starts zeroed so that its fields are never
  // indeterminate.
  ape_stream_info Info() const {
    ape_stream_info info{};
    ape_decoder_get_info(get(), &info);
    return info;
  }
  // Takes effect only if called before the first Read.
  int SetThreads(unsigned threads) { return ape_decoder_set_threads(get(), threads); }
  // The count is in blocks, not bytes: 1024 blocks of 16-bit stereo (block_align 4) need a
  // 4096-byte buffer. The result may be below the request, is 0 at the end and negative on
  // failure.
  int64_t Read(void* pcm, size_t blocks) { return ape_decoder_read(get(), pcm, blocks); }
  int Seek(uint64_t block) { return ape_decoder_seek(get(), block); }
  uint64_t Tell() const { return ape_decoder_tell(get()); }
  uint64_t FailedFrames() const { return ape_decoder_failed_frames(get()); }
  // Call it until it returns false to drain the queue. The failure's text lasts only until the
  // next call on this decoder, and nothing is queued while a failure callback is set.
  bool NextFailure(ape_frame_failure* failure) { return ape_decoder_next_failure(get(), failure) == 1; }
  // The callback runs on the decoding thread, so user must be usable from there; a null callback
  // turns it off.
  void SetFailureCallback(ape_failure_callback callback, void* user) {
    ape_decoder_set_failure_callback(get(), callback, user);
  }
  // For a stream read in order, a cut shows up only after the last block was read.
  ape_file_state FileState() const {
    ape_file_state state{};
    ape_decoder_get_file_state(get(), &state);
    return state;
  }
  // Empty on failure (a stream's trailer before its end, say).
  std::vector<uint8_t> WavHeader() const { return Bytes(&ape_decoder_wav_header); }
  std::vector<uint8_t> WavTrailer() const { return Bytes(&ape_decoder_wav_trailer); }
  // Borrowed from the decoder: null without tags, dangling once the decoder is closed.
  const ape_tag* Tag() const { return ape_decoder_tag(get()); }

 private:
  struct Close {
    void operator()(ape_decoder* decoder) const { ape_decoder_close(decoder); }
  };
  explicit Decoder(ape_decoder* decoder) : handle_(decoder) {}
  // Asks twice: the first call, without a buffer, yields the full size, the second copies. A
  // 44-byte header gives 44, then a 44-byte vector is filled and 44 must come back again. A zero
  // or negative first answer, or a differing second one, yields an empty vector, so callers cannot
  // tell "none" from an error here.
  std::vector<uint8_t> Bytes(int64_t (*get_bytes)(const ape_decoder*, void*, size_t)) const {
    const int64_t size = get_bytes(get(), nullptr, 0);
    if (size <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (get_bytes(get(), bytes.data(), bytes.size()) != size) return {};
    return bytes;
  }
  std::unique_ptr<ape_decoder, Close> handle_;
};

// Owns a tag read directly from a file, unlike Decoder::Tag and TagEditor::Tag, which return
// pointers their own object keeps.
class Tag {
 public:
  Tag() = default;
  static Tag ReadFile(const char* path, int* error = nullptr) { return Tag(ape_tag_read_file(path, error)); }
  explicit operator bool() const { return handle_ != nullptr; }
  const ape_tag* get() const { return handle_.get(); }

 private:
  struct Free {
    void operator()(ape_tag* tag) const { ape_tag_free(tag); }
  };
  explicit Tag(ape_tag* tag) : handle_(tag) {}
  std::unique_ptr<ape_tag, Free> handle_;
};

// Holds an open editor. Destruction only closes it and never calls Commit, so Commit must be
// called explicitly and its result checked.
class TagEditor {
 public:
  TagEditor() = default;
  static TagEditor Open(const char* path, unsigned flags = 0, unsigned timeout_ms = 0, int* error = nullptr) {
    return TagEditor(ape_tag_editor_open(path, flags, timeout_ms, error));
  }
  explicit operator bool() const { return handle_ != nullptr; }
  ape_tag_editor* get() const { return handle_.get(); }
  const ape_tag* Tag() const { return ape_tag_editor_tag(get()); }
  int Set(const char* name, const void* value, size_t size, unsigned flags = 0) {
    return ape_tag_editor_set(get(), name, value, size, flags);
  }
  // Passes the string's length without a terminator, so embedded zero bytes are kept. A
  // two-argument call with a literal also lands here, through conversion to std::string.
  int Set(const char* name, const std::string& text) { return Set(name, text.data(), text.size(), 0); }
  int Remove(const char* name) { return ape_tag_editor_remove(get(), name); }
  int Clear() { return ape_tag_editor_clear(get()); }
  int Commit() { return ape_tag_editor_commit(get()); }

 private:
  struct Close {
    void operator()(ape_tag_editor* editor) const { ape_tag_editor_close(editor); }
  };
  explicit TagEditor(ape_tag_editor* editor) : handle_(editor) {}
  std::unique_ptr<ape_tag_editor, Close> handle_;
};

// Owns an encoder whose default ending is abort: only Finish gives the handle up for completion,
// and every other way of losing it discards the output.
class Encoder {
 public:
  Encoder() = default;
  static Encoder OpenFile(const char* path, const ape_encoder_format& format, unsigned flags = 0,
                          int* error = nullptr) {
    return Encoder(ape_encoder_open_file(path, &format, flags, error));
  }
  static Encoder OpenIo(const ape_write_io& io, void* user, const ape_encoder_format& format, unsigned flags = 0,
                        int* error = nullptr) {
    return Encoder(ape_encoder_open_io(&io, user, &format, flags, error));
  }
  explicit operator bool() const { return handle_ != nullptr; }
  ape_encoder* get() const { return handle_.get(); }
  int SetThreads(unsigned threads) { return ape_encoder_set_threads(get(), threads); }
  int SetWavHeader(const void* header, size_t size) { return ape_encoder_set_wav_header(get(), header, size); }
  int Write(const void* pcm, size_t blocks) { return ape_encoder_write(get(), pcm, blocks); }
  int SetWavTrailer(const void* trailer, size_t size) { return ape_encoder_set_wav_trailer(get(), trailer, size); }
  int SetTagItem(const char* name, const void* value, size_t size, unsigned flags = 0) {
    return ape_encoder_set_tag_item(get(), name, value, size, flags);
  }
  // Finishes the file; the encoder is gone afterwards, whatever the result.
  int Finish() { return ape_encoder_finish(handle_.release()); }
  // An encoder dropped without Finish aborts: no file appears.

 private:
  // Runs on destruction and also when another Encoder is move-assigned over this one. After Finish
  // the handle is already null, so a finished encoder is not aborted as well.
  struct Abort {
    void operator()(ape_encoder* encoder) const { ape_encoder_abort(encoder); }
  };
  explicit Encoder(ape_encoder* encoder) : handle_(encoder) {}
  std::unique_ptr<ape_encoder, Abort> handle_;
};

// Owns a parsed sheet. Track records point into it, while warnings are copied out.
class CueSheet {
 public:
  CueSheet() = default;
  // A sheet that parses may still contain unplayable tracks; check each track's playable field as
  // well as operator bool.
  static CueSheet Parse(const std::string& text, uint32_t sample_rate, uint64_t total_blocks, int* error = nullptr) {
    return CueSheet(ape_cuesheet_parse(text.data(), text.size(), sample_rate, total_blocks, error));
  }
  // The sheet of the decoder's tag.
  static CueSheet Of(const Decoder& decoder, int* error = nullptr) {
    return CueSheet(ape_decoder_cuesheet(decoder.get(), error));
  }
  explicit operator bool() const { return handle_ != nullptr; }
  const ape_cuesheet* get() const { return handle_.get(); }
  ape_cue_disc Disc() const {
    ape_cue_disc disc{};
    ape_cuesheet_get_disc(get(), &disc);
    return disc;
  }
  // The records are copies, but their text pointers belong to the sheet, so calling this on a
  // temporary CueSheet leaves them dangling. The vector index starts at 0 while position starts at
  // 1: tracks[0].position is 1.
  std::vector<ape_cue_track> Tracks() const {
    std::vector<ape_cue_track> tracks(ape_cuesheet_track_count(get()));
    for (size_t i = 0; i < tracks.size(); ++i) ape_cuesheet_get_track(get(), i, &tracks[i]);
    return tracks;
  }
  // Each text is copied into a std::string, so the result may outlive the sheet.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> warnings;
    for (size_t i = 0; i < ape_cuesheet_warning_count(get()); ++i) warnings.push_back(ape_cuesheet_warning(get(), i));
    return warnings;
  }

 private:
  struct Free {
    void operator()(ape_cuesheet* sheet) const { ape_cuesheet_free(sheet); }
  };
  explicit CueSheet(ape_cuesheet* sheet) : handle_(sheet) {}
  std::unique_ptr<ape_cuesheet, Free> handle_;
};

}  // namespace ape

#endif
