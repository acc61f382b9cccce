/*
 * Walks the chunks of a WAV, RF64 or Wave64 file up to the start of its audio, keeping every byte
 * read in one header buffer. Walk tells the layout from the first 12 bytes and hands over to the
 * loop for RIFF chunks or the one for Wave64 chunks. Each loop reads a chunk header, then the
 * body, and notes where the first format chunk lies. Both stop right after the data chunk's
 * header, so the reader's next byte is the first of the audio. Failures come back as text, with
 * the output filled as far as the walk came.
 */
#include "ape/container/wav_chunks.h"

#include <algorithm>
#include <cstring>

#include "ape/container/file_io.h"

namespace ape {

const uint8_t kWave64RiffGuid[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                     0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

namespace {
// The other Wave64 GUIDs are a four-letter name and this tail.
const uint8_t kWave64Tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr uint32_t kAllOnes32 = 0xFFFFFFFFu;
constexpr uint64_t kAllOnes64 = ~uint64_t{0};

// Reads a little-endian number of up to 8 bytes, so 44 AC 00 00 gives 44100.
uint64_t Le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool IsWave64(const uint8_t* guid, const char* name) {
  return std::memcmp(guid, name, 4) == 0 && std::memcmp(guid + 4, kWave64Tail, sizeof kWave64Tail) == 0;
}

// A size no file reaches stands for one left open.
int64_t Sized(uint64_t bytes) {
  // Both 0 and anything above kUnknownStreamSize become -1, the mark for an unknown size.
  return bytes == 0 || bytes > static_cast<uint64_t>(kUnknownStreamSize) ? -1 : static_cast<int64_t>(bytes);
}

// One walk over one input. All reading goes through Append, so the size of out_->header is also
// the count of bytes taken from the input, and chunk places are offsets into it.
class Walker {
 public:
  Walker(const WavReadFn& read, size_t maxHeaderBytes, WavHeaderWalk* out)
      : read_(read), max_(maxHeaderBytes), out_(out) {}

  std::string Walk() {
    *out_ = WavHeaderWalk{};
    if (!Append(12)) return "not a WAV file (no RIFF/WAVE header)";
    const uint8_t* h = out_->header.data();
    if (std::memcmp(h + 8, "WAVE", 4) == 0 && std::memcmp(h, "RIFF", 4) == 0) {
      out_->layout = WavLayout::Riff;
    } else if (std::memcmp(h + 8, "WAVE", 4) == 0 && (std::memcmp(h, "RF64", 4) == 0 || std::memcmp(h, "BW64", 4) == 0)) {
      out_->layout = WavLayout::Rf64;
    } else if (std::memcmp(h, kWave64RiffGuid, 12) == 0) {
      out_->layout = WavLayout::Wave64;
      // The 12 bytes already read and these 28 make the 40-byte file header: a GUID, a 64-bit size
      // at 16 and the second GUID at 24. The first GUID can be compared whole only now.
      if (!Append(28) || std::memcmp(out_->header.data(), kWave64RiffGuid, 16) != 0 ||
          !IsWave64(out_->header.data() + 24, "wave")) {
        return "not a WAV file (no Wave64 riff/wave header)";
      }
      out_->fileBytes = Sized(Le(out_->header.data() + 16, 8));
      return WalkWave64();
    } else {
      return "not a WAV file (no RIFF/WAVE header)";
    }
    // h is still good here, because the branch that appends more returns before this point.
    const uint32_t riff = static_cast<uint32_t>(Le(h + 4, 4));
    // The RIFF field leaves out its own 8 bytes, so 36 means a file of 44 bytes. With 0 or all
    // ones the size is not taken from here.
    if (riff != 0 && riff != kAllOnes32) out_->fileBytes = int64_t{riff} + 8;
    return WalkRiff();
  }

 private:
  std::string Malformed(const std::string& what) const {
    return std::string("malformed ") + WavLayoutName(out_->layout) + " file: " + what;
  }

  // Appends exactly n bytes; false at a premature end.
  bool Append(uint64_t n) {
    while (n > 0) {
      // Growing in steps of at most 64 KiB means a false chunk size costs little more memory than
      // the input really delivers.
      const size_t step = static_cast<size_t>(std::min<uint64_t>(n, 65536));
      const size_t at = out_->header.size();
      out_->header.resize(at + step);
      const size_t got = read_(out_->header.data() + at, step);
      // Drops the part of the step that was not filled, so the header holds only bytes that were
      // read.
      out_->header.resize(at + std::min(got, step));
      if (got != step) return false;
      n -= step;
    }
    return true;
  }

  // Room for `n` more bytes of header.
  bool Fits(uint64_t n) const { return n <= max_ && out_->header.size() <= max_ - n; }

  std::string TooLarge() const {
    return std::string("unsupported ") + WavLayoutName(out_->layout) + " file: chunks before the data too large";
  }

  std::string WalkRiff() {
    const bool rf64 = out_->layout == WavLayout::Rf64;
    bool haveDs64 = false;
    uint64_t ds64Data = 0;
    std::vector<std::pair<uint32_t, uint64_t>> ds64Table;  // chunk id, size
    for (;;) {
      // An offset rather than a pointer, since appending can move the buffer.
      const size_t at = out_->header.size();
      if (!Fits(8)) return TooLarge();
      if (!Append(8)) return Malformed("no data chunk");
      const uint8_t* id = out_->header.data() + at;
      const uint32_t size32 = static_cast<uint32_t>(Le(id + 4, 4));
      uint64_t size = size32;
      // The data chunk is left out because its 64-bit size has a field of its own in ds64, not a
      // table entry.
      if (rf64 && size32 == kAllOnes32 && std::memcmp(id, "data", 4) != 0) {
        // Past 4 GiB, a chunk's size is in the ds64 chunk's table.
        const auto entry = std::find_if(ds64Table.begin(), ds64Table.end(), [&](const auto& e) {
          return e.first == static_cast<uint32_t>(Le(id, 4));
        });
        // The table is filled only once ds64 has been read, so a chunk that needs it must come
        // later. Among entries with the same id the first counts.
        if (entry == ds64Table.end()) return Malformed("a chunk's size is in no ds64 entry");
        size = entry->second;
      }
      if (std::memcmp(id, "data", 4) == 0) {
        // The walk ends at the data chunk, so a format chunk after it would not be seen.
        if (out_->formatBytes == 0) return Malformed("data chunk before the fmt chunk");
        if (rf64 && size32 == kAllOnes32) {
          // All ones sends the reader to ds64; without that chunk the length stays unknown. Any
          // other value in the 32-bit field is used as it stands, even in RF64.
          out_->dataBytes = haveDs64 ? Sized(ds64Data) : -1;
        } else {
          out_->dataBytes = size32 == kAllOnes32 ? -1 : Sized(size32);
        }
        return "";
      }
      // id points into the header and goes stale when the body is appended, so both names are
      // judged before that.
      const bool isFormat = std::memcmp(id, "fmt ", 4) == 0;
      const bool isDs64 = rf64 && std::memcmp(id, "ds64", 4) == 0;
      const uint64_t padded = size + (size & 1);
      if (!Fits(padded)) return TooLarge();
      // A final odd chunk may lack its pad byte only when nothing follows,
      // and nothing following means there is no data chunk either.
      if (!Append(padded)) return Malformed("truncated chunk");
      const uint8_t* body = out_->header.data() + at + 8;
      if (isFormat && out_->formatBytes == 0) {
        if (size == 0) return Malformed("fmt chunk of 0 bytes");
        out_->formatAt = at + 8;
        out_->formatBytes = size;
      }
      if (isDs64 && !haveDs64) {
        // The fixed part takes 28 bytes: three 64-bit numbers and the 32-bit count of table
        // entries.
        if (size < 28) return Malformed("ds64 chunk of " + std::to_string(size) + " bytes");
        haveDs64 = true;
        const uint64_t riff = Le(body, 8);
        // Takes the place of a size from the 32-bit field, and like it leaves out the first 8
        // bytes.
        if (riff != 0 && riff != kAllOnes64 && Sized(riff) >= 0) out_->fileBytes = Sized(riff) + 8;
        ds64Data = Le(body + 8, 8);
        const uint64_t entries = Le(body + 24, 4);
        // The count is not relied on alone: a chunk of 52 bytes has room for two entries of 12
        // bytes, so a count of 3 still stops after two.
        for (uint64_t i = 0; i < entries && 28 + 12 * (i + 1) <= size; ++i) {
          const uint8_t* e = body + 28 + 12 * i;
          ds64Table.emplace_back(static_cast<uint32_t>(Le(e, 4)), Le(e + 4, 8));
        }
      }
    }
  }

  std::string WalkWave64() {
    for (;;) {
      const size_t at = out_->header.size();
      if (!Fits(24)) return TooLarge();
      if (!Append(24)) return Malformed("no data chunk");
      const uint8_t* guid = out_->header.data() + at;
      const uint64_t size = Le(guid + 16, 8);  // the chunk's 24-byte header included
      if (IsWave64(guid, "data")) {
        if (out_->formatBytes == 0) return Malformed("data chunk before the fmt chunk");
        // An open size must be caught before the test below, which would refuse 0 as too small.
        if (size == 0 || size == kAllOnes64) {
          out_->dataBytes = -1;
        } else if (size < 24) {
          return Malformed("data chunk of " + std::to_string(size) + " bytes");
        } else {
          // Exactly 24 means a data chunk that is known to be empty. Sized would turn the 0 into
          // unknown.
          out_->dataBytes = size == 24 ? 0 : Sized(size - 24);
        }
        return "";
      }
      // The size counts its own 24-byte header, so a smaller one would wrap around when 24 is
      // taken off.
      if (size < 24) return Malformed("chunk of " + std::to_string(size) + " bytes");
      // Judged before the body is appended: appending may move the header.
      const bool isFormat = IsWave64(guid, "fmt ");
      // Chunks start on 8-byte boundaries, as the 40-byte file header ends on one.
      const uint64_t padded = size > kAllOnes64 - 7 ? kAllOnes64 : ((size + 7) & ~uint64_t{7}) - 24;
      // A size of 45 rounds up to 48 and asks for 24 more bytes. One too near the 64-bit limit to
      // be rounded has become all ones, which does not fit any smaller limit.
      if (!Fits(padded)) return TooLarge();
      if (!Append(padded)) return Malformed("truncated chunk");
      if (isFormat && out_->formatBytes == 0) {
        if (size == 24) return Malformed("fmt chunk of 0 bytes");
        out_->formatAt = at + 24;
        // The rounding is left out: only the bytes the chunk declares count as format.
        out_->formatBytes = size - 24;
      }
    }
  }

  // Only a reference, so the function must outlive the Walker; both callers use the Walker up
  // within one statement.
  const WavReadFn& read_;
  size_t max_;
  WavHeaderWalk* out_;
};
}  // namespace

const char* WavLayoutName(WavLayout layout) {
  switch (layout) {
    case WavLayout::Riff: return "WAV";
    case WavLayout::Rf64: return "RF64";
    case WavLayout::Wave64: return "Wave64";
  }
  // Reached only by a value outside the enum.
  return "WAV";
}

std::string WalkWavHeader(const WavReadFn& read, size_t maxHeaderBytes, WavHeaderWalk* out) {
  return Walker(read, maxHeaderBytes, out).Walk();
}

std::string WalkWavHeader(const uint8_t* bytes, size_t size, WavHeaderWalk* out) {
  size_t at = 0;
  const WavReadFn read = [&](void* data, size_t n) {
    // at never passes size, so the subtraction cannot wrap; a short count tells Append that the
    // bytes have ended.
    const size_t step = std::min(n, size - at);
    if (step > 0) std::memcpy(data, bytes + at, step);
    at += step;
    return step;
  };
  return Walker(read, size, out).Walk();
}

}  // namespace ape
