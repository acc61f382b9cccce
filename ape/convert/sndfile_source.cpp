/*
 * Reads AIFF and CAF audio through libsndfile and turns its samples into the byte layout an APE
 * file holds. libsndfile reaches the data through the Vio callbacks, which work on one
 * RandomAccess: the input itself, or a temporary copy when the input cannot seek. Open must
 * succeed before Read or Seek is called; it spools if needed, checks the header's promises, opens
 * the library handle and fills in format, length and tags. OpenSndfileSource runs these steps and
 * puts the input's name before any reason for failure.
 */
#include <sndfile.h>

#include <cstdio>
#include <cstring>

#include "ape/container/text_convert.h"
#include "ape/convert/byte_input.h"
#include "ape/convert/declared_audio.h"
#include "ape/convert/pcm_source.h"

namespace ape {
namespace {
// A stream is spooled to a temporary file for libsndfile, which seeks.
constexpr size_t kSpoolChunk = size_t{1} << 18;

// What libsndfile reads through: the input itself when it can seek, else
// a temporary copy of the stream.
struct RandomAccess {
  // Borrowed: SndfileSource owns the input and sets this at the start of Open.
  ByteInput* input = nullptr;
  // Null means that the callbacks use input directly; the two fields below count only when it is
  // set.
  FILE* spool = nullptr;
  int64_t spoolSize = 0;
  int64_t position = 0;
};

sf_count_t VioLength(void* self) {
  auto* io = static_cast<RandomAccess*>(self);
  return io->spool != nullptr ? io->spoolSize : io->input->Size();
}

sf_count_t VioSeek(sf_count_t offset, int whence, void* self) {
  auto* io = static_cast<RandomAccess*>(self);
  // The input keeps its own position here, so io->position is not touched.
  if (io->spool == nullptr) return io->input->Seek(offset, whence) ? io->input->Tell() : -1;
  int64_t target = offset;
  // With a spool of 100 bytes, offset -8 from SEEK_END gives target 92.
  if (whence == SEEK_CUR) target += io->position;
  if (whence == SEEK_END) target += io->spoolSize;
  if (target < 0 || !SeekFile64(io->spool, target, SEEK_SET)) return -1;
  // Stored only after the seek has worked, so a refused target leaves the old position in force.
  io->position = target;
  return target;
}

sf_count_t VioRead(void* data, sf_count_t bytes, void* self) {
  auto* io = static_cast<RandomAccess*>(self);
  // A negative count would turn into a huge size_t in the calls below.
  if (bytes <= 0) return 0;
  size_t got = 0;
  if (io->spool == nullptr) {
    got = io->input->Read(data, static_cast<size_t>(bytes));
  } else {
    got = std::fread(data, 1, static_cast<size_t>(bytes), io->spool);
    io->position += static_cast<int64_t>(got);
  }
  return static_cast<sf_count_t>(got);
}

// The callback table has a slot for writing, but the file is opened with SFM_READ, so this reports
// zero bytes written.
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VioTell(void* self) {
  auto* io = static_cast<RandomAccess*>(self);
  return io->spool != nullptr ? io->position : io->input->Tell();
}

// libsndfile's strings are the file's bytes: UTF-8 when they read as such,
// else taken as the single-byte code page.
std::string AsUtf8(const char* text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  bool utf8 = true;
  for (size_t i = 0; p[i] != 0 && utf8;) {
    // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray continuation
    // byte such as 0xA4 fits no pattern and gives 0, which ends the check.
    size_t n = p[i] < 0x80 ? 1 : (p[i] >> 5) == 6 ? 2 : (p[i] >> 4) == 14 ? 3 : (p[i] >> 3) == 30 ? 4 : 0;
    if (n == 0) utf8 = false;
    // The terminating zero is no continuation byte, so a sequence cut off by the end of the string
    // fails here before anything behind it is read.
    for (size_t k = 1; k < n && utf8; ++k) utf8 = (p[i + k] & 0xC0) == 0x80;
    i += n;
  }
  if (utf8) return text;
  return AnsiToUtf8(text).get();
}

// AIFF/AIFC and CAF through libsndfile (the WAV layouts have a reader of
// their own, which keeps their headers).
class SndfileSource final : public PcmSource {
 public:
  SndfileSource(std::unique_ptr<ByteInput> input, InputKind kind) : input_(std::move(input)) { kind_ = kind; }
  ~SndfileSource() override {
    // Closed before the spool, because the library handle still refers to io_ and its callbacks.
    if (file_ != nullptr) sf_close(file_);
    if (io_.spool != nullptr) std::fclose(io_.spool);
  }

  // Returns an empty string on success, else the reason without the input's name.
  std::string Open() {
    io_.input = input_.get();
    if (!input_->CanSeek()) {
      // Has to come before the first callback, since a set io_.spool is what directs the callbacks
      // to the copy.
      const std::string error = Spool();
      if (!error.empty()) return error;
    }
    // What the header promises, to check what libsndfile makes of it. A
    // file's length is a promise; a stream's is a bound (a writer to a pipe
    // cannot know it and writes a guess), so only a file can be cut short.
    DeclaredAudio declared;
    const bool haveDeclared = ReadDeclaredAudio(
        kind_,
        [this](int64_t offset, void* data, size_t bytes) -> size_t {
          if (VioSeek(offset, SEEK_SET, &io_) != offset) return 0;
          return static_cast<size_t>(VioRead(data, static_cast<sf_count_t>(bytes), &io_));
        },
        &declared);
    // ReadDeclaredAudio may have left the position anywhere; libsndfile has to start at the first
    // byte.
    VioSeek(0, SEEK_SET, &io_);
    const std::string missing = input_->CanSeek() ? MissingDeclaredSamples(declared, input_->Size()) : "";
    // libsndfile cannot read some formats (CAF) cut short even from a
    // stream: that is said as the truncation it is.
    const std::string cut = MissingDeclaredSamples(declared, VioLength(&io_));
    // &io_ is handed over as the callbacks' user pointer and used until sf_close, so this object
    // must not move after Open.
    SF_VIRTUAL_IO vio{VioLength, VioSeek, VioRead, VioWrite, VioTell};
    SF_INFO info{};
    file_ = sf_open_virtual(&vio, SFM_READ, &info, &io_);
    if (file_ == nullptr) {
      // libsndfile refuses some files cut short as malformed, and values no
      // file can hold with messages of its own making.
      if (haveDeclared && !ImpossibleDeclaredValue(kind_, declared).empty()) return ImpossibleDeclaredValue(kind_, declared);
      // Asked after the impossible values, so that a nonsensical size in the header is not
      // reported as a truncation.
      if (!cut.empty()) return cut;
      return std::string("cannot read: ") + sf_strerror(nullptr);
    }
    // Repeated for a successful open, as libsndfile may accept such a header.
    if (haveDeclared && !ImpossibleDeclaredValue(kind_, declared).empty()) return ImpossibleDeclaredValue(kind_, declared);
    if (!missing.empty()) return missing;
    format_.sampleRate = info.samplerate;
    format_.channels = info.channels;
    totalBlocks_ = info.frames;
    switch (info.format & SF_FORMAT_SUBMASK) {
      case SF_FORMAT_PCM_S8:
      case SF_FORMAT_PCM_U8: format_.bitsPerSample = 8; break;
      case SF_FORMAT_PCM_16: format_.bitsPerSample = 16; break;
      case SF_FORMAT_PCM_24: format_.bitsPerSample = 24; break;
      // Recorded only; the WhyNotStorable call in OpenPcmSource turns this depth down. Read packs
      // one, two or three bytes per sample.
      case SF_FORMAT_PCM_32: format_.bitsPerSample = 32; break;
      case SF_FORMAT_FLOAT:
      // bitsPerSample stays 0, so Read must not be used; OpenSndfileSource drops the source after
      // asking IsFloat.
      case SF_FORMAT_DOUBLE: isFloat_ = true; break;
      default: {
        SF_FORMAT_INFO name{};
        name.format = info.format & SF_FORMAT_SUBMASK;
        sf_command(nullptr, SFC_GET_FORMAT_INFO, &name, sizeof name);
        return std::string("compressed samples (") + (name.name != nullptr ? name.name : "unknown") +
               "), not linear PCM";
      }
    }
    static const struct {
      int id;
      const char* item;
    } kStrings[] = {{SF_STR_TITLE, "Title"},     {SF_STR_ARTIST, "Artist"},        {SF_STR_ALBUM, "Album"},
                    {SF_STR_DATE, "Year"},       {SF_STR_TRACKNUMBER, "Track"},    {SF_STR_GENRE, "Genre"},
                    {SF_STR_COMMENT, "Comment"}, {SF_STR_COPYRIGHT, "Copyright"}};
    for (const auto& s : kStrings) {
      const char* text = sf_get_string(file_, s.id);
      if (text != nullptr && *text != '\0') tags_.push_back({s.item, AsUtf8(text), 0});
    }
    return "";
  }

  bool IsFloat() const { return isFloat_; }

  bool Seek(int64_t block) override {
    // A block equal to totalBlocks_ is allowed and places reading at the end.
    if (block < 0 || (totalBlocks_ >= 0 && block > totalBlocks_)) return false;
    if (sf_seek(file_, block, SEEK_SET) != block) return false;
    // Keeps the truncation test in Read counting from the new place.
    read_ = block;
    return true;
  }

  int64_t Read(uint8_t* out, int64_t blocks) override {
    const int32_t channels = format_.channels;
    const int32_t bytes = format_.bitsPerSample / 8;
    int64_t done = 0;
    while (done < blocks) {
      // Steps of at most 4096 blocks bound the size of samples_, whatever the caller asks for.
      const sf_count_t step = std::min<int64_t>(blocks - done, 4096);
      samples_.resize(static_cast<size_t>(step * channels));
      const sf_count_t got = sf_readf_int(file_, samples_.data(), step);
      if (got <= 0) break;
      for (size_t i = 0; i < static_cast<size_t>(got * channels); ++i) {
        // sf_readf_int scales samples to the full 32 bits: a 16-bit 0x1234 arrives as 0x12340000,
        // is shifted down by 16 and stored as 34 12. An 8-bit -128 comes out of the shift as -128
        // and is stored as 0.
        const int32_t v = samples_[i] >> (32 - format_.bitsPerSample);
        if (bytes == 1) {
          *out++ = static_cast<uint8_t>(v + 128);
        } else {
          *out++ = static_cast<uint8_t>(v);
          *out++ = static_cast<uint8_t>(v >> 8);
          if (bytes == 3) *out++ = static_cast<uint8_t>(v >> 16);
        }
      }
      done += got;
      read_ += got;
    }
    // The loop stops alike at the end and on an error, so the causes are told apart here. On an
    // error the blocks just decoded are given up.
    if (sf_error(file_) != SF_ERR_NO_ERROR) {
      error_ = std::string("cannot read: ") + sf_strerror(file_);
      return -1;
    }
    if (input_->Failed()) {
      error_ = "cannot read: " + input_->FailureReason();
      return -1;
    }
    // Waits for a call that yields nothing, so the samples before the cut are delivered first.
    // With 1000 blocks announced and 900 present, one large Read returns 900 and the next one
    // returns -1.
    if (done == 0 && totalBlocks_ >= 0 && read_ < totalBlocks_) {
      error_ = "truncated: the file ends after " + std::to_string(read_) + " of its " +
               std::to_string(totalBlocks_) + " samples";
      return -1;
    }
    return done;
  }

 private:
  std::string Spool() {
    io_.spool = std::tmpfile();
    if (io_.spool == nullptr) return std::string("cannot make a temporary file: ") + std::strerror(errno);
    std::vector<uint8_t> chunk(kSpoolChunk);
    for (;;) {
      const size_t got = input_->Read(chunk.data(), chunk.size());
      if (got > 0 && std::fwrite(chunk.data(), 1, got, io_.spool) != got) {
        return std::string("cannot write a temporary file: ") + std::strerror(errno);
      }
      io_.spoolSize += static_cast<int64_t>(got);
      // A short read is taken as the end of the stream; whether it was a failure instead is asked
      // after the loop.
      if (got < chunk.size()) break;
    }
    if (input_->Failed()) return "cannot read: " + input_->FailureReason();
    // A FILE that was written must be flushed or repositioned before it is read; the rewind also
    // matches io_.position, which is still 0.
    if (std::fflush(io_.spool) != 0 || !SeekFile64(io_.spool, 0, SEEK_SET)) {
      return std::string("cannot read a temporary file: ") + std::strerror(errno);
    }
    return "";
  }

  std::unique_ptr<ByteInput> input_;
  RandomAccess io_;
  SNDFILE* file_ = nullptr;
  bool isFloat_ = false;
  // Blocks passed so far, moved by both Read and Seek.
  int64_t read_ = 0;
  std::vector<int> samples_;
};
}  // namespace

std::unique_ptr<PcmSource> OpenSndfileSource(std::unique_ptr<ByteInput> input, InputKind kind, std::string* error) {
  // Copied before the input moves into the source, for the messages below.
  const std::string name = input->Name();
  auto source = std::make_unique<SndfileSource>(std::move(input), kind);
  const std::string reason = source->Open();
  if (!reason.empty()) {
    *error = name + ": " + reason;
    return nullptr;
  }
  if (source->IsFloat()) {
    *error = name + ": cannot become an APE file: floating-point samples (APE files hold integer PCM only)";
    return nullptr;
  }
  return source;
}

}  // namespace ape
