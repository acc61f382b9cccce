/*
 * Locates the "MAC " magic behind tags and junk, then parses the header there in one of two
 * layouts chosen by the version. Analyze runs the sequence: FindStart gives the offset, the
 * layout's parser decodes the raw fields, Derive checks them and computes sizes and lengths, and
 * ReadSeekTable loads the frame offsets. That order matters, because the seek table is rebuilt
 * with values that Derive fills in. Table sizes are compared with the bytes left in the file
 * before memory is allocated for them. A failure is recorded in failure_ and ends the parse, which
 * can leave the record partly filled.
 */
#include "ape/container/ape_header_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "ape/container/error_code.h"
#include "ape/container/seek_offsets.h"
#include "ape/container/wave_format.h"

namespace ape {
namespace {
constexpr uint32_t kMagic = 0x2043414D;  // "MAC " as a little-endian word
constexpr uint32_t kMaxJunkScan = 0x100000;
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr uint32_t kScanChunk = 64 * 1024;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

int32_t ClampToInt32(double value) {
  // The negated comparison also sends NaN to the maximum, since converting NaN or a too large
  // double to an integer is undefined.
  if (!(value < static_cast<double>(kInt32Max))) return static_cast<int32_t>(kInt32Max);
  return static_cast<int32_t>(value);  // truncates toward zero
}

int64_t ClampToInt64(double value) {
  // 2^63 is the first double beyond the range.
  if (!(value < 9223372036854775808.0)) return INT64_MAX;
  return static_cast<int64_t>(value);  // truncates toward zero
}

// Hands out the file's bytes one at a time from the current position, reading
// in chunks so that scanning a megabyte of junk does not cost a megabyte of
// calls. `limit` bounds how many bytes it may hand out.
class ByteSource {
 public:
  ByteSource(FileIo* io, uint64_t limit) : io_(io), limit_(limit) {}
  bool Next(uint8_t* byte) {
    if (next_ == filled_) {
      // Checking the limit only on a refill is enough: a chunk is never asked to be longer than
      // what the limit still allows. The file position runs ahead of the bytes handed out, so
      // users of this class seek again afterwards.
      if (handedOut_ >= limit_) return false;
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kScanChunk, limit_ - handedOut_));
      uint32_t got = 0;
      io_->Read(buffer_.data(), want, &got);
      // Bytes delivered before a failing read still count; a read that
      // delivers nothing ends the source.
      if (got == 0) return false;
      next_ = 0;
      filled_ = got;
    }
    *byte = buffer_[next_++];
    ++handedOut_;
    return true;
  }

 private:
  FileIo* io_;
  uint64_t limit_;
  uint64_t handedOut_ = 0;
  uint32_t next_ = 0;
  uint32_t filled_ = 0;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kScanChunk);
};

template <class T>
T* NewArray(uint64_t count) {
  // A count of 0 still allocates one element, so a null result means only that memory ran out. The
  // trailing parentheses zero the elements.
  return new (std::nothrow) T[count == 0 ? 1 : count]();
}
}  // namespace

const char* ApeHeaderReader::LastFailureText() const {
  switch (failure_) {
    case Failure::None: return "no failure";
    case Failure::NoIo: return "no file to read";
    case Failure::UnknownSize: return "the file's size cannot be read";
    case Failure::NotApe: return "not an APE file";
    case Failure::Truncated: return "truncated APE file (header data runs past the end of the file)";
    case Failure::Implausible: return "corrupt APE header (impossible counts or sizes)";
    case Failure::OutOfMemory: return "out of memory";
  }
  return "unknown failure";
}

// Returns -1 so that a parser can record the reason and leave in one statement.
int32_t ApeHeaderReader::Fail(Failure failure) {
  failure_ = failure;
  return -1;
}

bool ApeHeaderReader::ReadExact(void* buffer, uint32_t count) {
  uint32_t got = 0;
  return io_->Read(buffer, count, &got) == 0 && got == count;
}

int64_t ApeHeaderReader::Remaining(int64_t fileSize) {
  const int64_t position = io_->GetPosition();
  // An unknown position counts as nothing left, which makes the size checks reject any table that
  // is not empty.
  if (position < 0) return 0;
  return std::max<int64_t>(0, fileSize - position);
}

int32_t ApeHeaderReader::FindStart() {
  const int64_t resumeAt = io_->GetPosition();
  io_->Seek(0, SeekOrigin::Begin);
  uint8_t id3[10] = {};
  uint32_t got = 0;
  io_->Read(id3, sizeof id3, &got);

  int64_t offset = 0;
  if (std::memcmp(id3, "ID3", 3) == 0) {
    // The tag length is stored as four groups of 7 bits. Bytes 00 00 02 01 give (2 << 7) | 1 =
    // 257, so with the 10-byte tag header the data starts at 267, or at 277 when a 10-byte footer
    // follows.
    const uint32_t bodyBytes = (uint32_t{id3[6] & 0x7Fu} << 21) | (uint32_t{id3[7] & 0x7Fu} << 14) |
                               (uint32_t{id3[8] & 0x7Fu} << 7) | (id3[9] & 0x7Fu);
    const bool hasFooter = (id3[5] & 0x10) != 0;
    offset = int64_t{bodyBytes} + (hasFooter ? 20 : 10);
    if (io_->Seek(offset, SeekOrigin::Begin) == 0 && !hasFooter) {
      // Zero padding after a tag without footer is stepped over here.
      ByteSource source(io_, std::numeric_limits<uint64_t>::max());
      uint8_t byte = 0;
      while (source.Next(&byte) && byte == 0) ++offset;
    }
  }

  uint8_t first[4] = {};
  // The seek is needed even after the padding loop, whose source has read past the first nonzero
  // byte. Offsets above the int32 range are refused because the result is returned as int32.
  if (offset > kInt32Max || io_->Seek(offset, SeekOrigin::Begin) != 0 ||
      !ReadExact(first, sizeof first)) {
    return -1;
  }
  uint32_t word = Le32(first);
  ByteSource source(io_, kMaxJunkScan);
  // The word is a sliding window over the last four bytes: the oldest drops out at the bottom and
  // the new one enters at the top. If the window holds x, 'M', 'A', 'C' and a space comes next,
  // one step makes it equal kMagic and offset has moved on by 1, to the 'M'.
  while (word != kMagic) {
    uint8_t byte = 0;
    if (!source.Next(&byte)) break;
    word = (uint32_t{byte} << 24) | (word >> 8);
    ++offset;
  }
  if (word != kMagic || offset > kInt32Max) {
    io_->Seek(resumeAt, SeekOrigin::Begin);
    return -1;
  }
  // The scan has read beyond the magic, so the position is set back to it for Analyze, which reads
  // on from there.
  io_->Seek(offset, SeekOrigin::Begin);
  return static_cast<int32_t>(offset);
}

int32_t ApeHeaderReader::Analyze(ApeFileInfo* info) {
  failure_ = Failure::None;
  if (io_ == nullptr || info == nullptr) {
    failure_ = Failure::NoIo;
    return ErrorCode::InvalidParameter;
  }
  // Every table must fit in the file, so the size has to be known.
  const int64_t fileSize = io_->GetSize();
  if (fileSize < 0) return Fail(Failure::UnknownSize);

  info->junkHeaderBytes = FindStart();
  if (info->junkHeaderBytes < 0) return Fail(Failure::NotApe);

  uint8_t start[6] = {};
  uint32_t got = 0;
  // Both layouts keep the version right after the magic, so six bytes are enough to choose the
  // parser. The buffer starts zeroed, and a read that falls short of the magic fails the
  // comparison below.
  io_->Read(start, sizeof start, &got);
  if (Le32(start) != kMagic) return Fail(Failure::NotApe);
  const uint16_t version = Le16(start + 4);
  return version >= 3980 ? AnalyzeCurrent(info, fileSize) : AnalyzeLegacy(info, fileSize);
}

int32_t ApeHeaderReader::AnalyzeCurrent(ApeFileInfo* info, int64_t fileSize) {
  auto* descriptor = new (std::nothrow) ApeDescriptor{};
  if (descriptor == nullptr) return Fail(Failure::OutOfMemory);
  // The record holds the descriptor from here on, so the early returns below need no cleanup of
  // their own.
  info->descriptor.Assign(descriptor);

  uint8_t raw[52] = {};
  if (io_->Seek(info->junkHeaderBytes, SeekOrigin::Begin) != 0 || !ReadExact(raw, sizeof raw)) {
    return Fail(Failure::Truncated);
  }
  // Fields are decoded from bytes rather than copied as a struct, which keeps the result
  // independent of the host's byte order.
  std::memcpy(descriptor->magic, raw, 4);
  descriptor->version = Le16(raw + 4);
  descriptor->reserved = Le16(raw + 6);
  descriptor->descriptorBytes = Le32(raw + 8);
  descriptor->headerBytes = Le32(raw + 12);
  descriptor->seekTableBytes = Le32(raw + 16);
  descriptor->wavHeaderBytes = Le32(raw + 20);
  descriptor->frameDataBytes = Le32(raw + 24);
  descriptor->frameDataBytesHigh = Le32(raw + 28);
  descriptor->wavTerminatingBytes = Le32(raw + 32);
  std::memcpy(descriptor->md5, raw + 36, 16);

  // A descriptor of another length puts the header that many bytes after
  // the magic; it has to start inside the file.
  if (descriptor->descriptorBytes > fileSize - info->junkHeaderBytes) return Fail(Failure::Truncated);
  // The 52 bytes are already consumed, so only the difference is moved: a length of 60 skips 8
  // bytes, one of 48 steps back 4. The subtraction is done in signed 64-bit to allow the negative
  // case.
  if (descriptor->descriptorBytes != sizeof raw &&
      io_->Seek(int64_t{descriptor->descriptorBytes} - int64_t{sizeof raw}, SeekOrigin::Current) != 0) {
    return Fail(Failure::Truncated);
  }

  // Taken before the read, because headerBytes counts from the header's first byte.
  const int64_t headerStart = io_->GetPosition();
  uint8_t header[24] = {};
  if (headerStart < 0 || !ReadExact(header, sizeof header)) return Fail(Failure::Truncated);
  const uint32_t headerBytes = Le32(raw + 12);
  if (headerBytes > fileSize - headerStart) return Fail(Failure::Truncated);
  if (headerBytes != sizeof header &&
      io_->Seek(int64_t{headerBytes} - int64_t{sizeof header}, SeekOrigin::Current) != 0) {
    return Fail(Failure::Truncated);
  }

  info->version = descriptor->version;
  info->compressionLevel = Le16(header + 0);
  info->formatFlags = Le16(header + 2);
  info->blocksPerFrame = static_cast<int32_t>(Le32(header + 4));
  info->finalFrameBlocks = static_cast<int32_t>(Le32(header + 8));
  info->totalFrames = static_cast<int32_t>(Le32(header + 12));
  info->bitsPerSample = Le16(header + 16);
  info->channels = Le16(header + 18);
  info->sampleRate = static_cast<int32_t>(Le32(header + 20));

  const bool createWavHeader = (info->formatFlags & FormatFlag::CreateWavHeader) != 0;
  // With a created header the stored size is not used, so it is not checked either.
  if (!createWavHeader && descriptor->wavHeaderBytes > static_cast<uint32_t>(kInt32Max)) {
    return Fail(Failure::Truncated);
  }
  // The 44 is provisional: Derive replaces it once the audio size is known.
  info->wavHeaderBytes = createWavHeader ? 44 : static_cast<int32_t>(descriptor->wavHeaderBytes);
  if (descriptor->wavTerminatingBytes > fileSize) return Fail(Failure::Truncated);
  if (descriptor->wavTerminatingBytes > static_cast<uint32_t>(kInt32Max)) return Fail(Failure::Implausible);
  info->wavTerminatingBytes = static_cast<int32_t>(descriptor->wavTerminatingBytes);
  if (Derive(info, fileSize) != 0) return -1;

  // A remainder of a length that is not a multiple of 4 is not skipped.
  const uint32_t elements = descriptor->seekTableBytes / 4;
  // Compared before allocating, so that a corrupt count cannot request memory out of proportion to
  // the file.
  if (int64_t{elements} * 4 > Remaining(fileSize)) return Fail(Failure::Truncated);
  if (!ReadSeekTable(info, elements)) return -1;

  // In this layout the stored WAV header comes after the seek table; in the legacy one it comes
  // before.
  if (createWavHeader) return 0;
  if (info->wavHeaderBytes > Remaining(fileSize)) return Fail(Failure::Truncated);
  uint8_t* wavHeader = NewArray<uint8_t>(static_cast<uint32_t>(info->wavHeaderBytes));
  if (wavHeader == nullptr) return Fail(Failure::OutOfMemory);
  info->wavHeaderData.Assign(wavHeader, true);
  if (!ReadExact(wavHeader, static_cast<uint32_t>(info->wavHeaderBytes))) return Fail(Failure::Truncated);
  return 0;
}

// The parts are read strictly in file order: fixed header, optional extra value, optional element
// count, stored WAV header, seek table and, for versions up to 3800, the seek bits. Reading or
// skipping one wrongly shifts all that follow.
int32_t ApeHeaderReader::AnalyzeLegacy(ApeFileInfo* info, int64_t fileSize) {
  uint8_t header[32] = {};
  if (io_->Seek(info->junkHeaderBytes, SeekOrigin::Begin) != 0 || !ReadExact(header, sizeof header)) {
    return Fail(Failure::Truncated);
  }
  const int32_t formatFlags = Le16(header + 8);
  const uint32_t totalFrames = Le32(header + 24);
  // Derive would accept zero frames, as it does for the current layout, so the legacy layout
  // refuses them here.
  if (totalFrames == 0) return Fail(Failure::Implausible);

  uint8_t extra[4] = {};
  // Read only to step over it; the value is not used.
  if ((formatFlags & FormatFlag::ExtraHeaderValue) != 0 && !ReadExact(extra, sizeof extra)) {
    return Fail(Failure::Truncated);
  }
  // Without a stored count the table has one entry per frame.
  uint32_t elements = totalFrames;
  if ((formatFlags & FormatFlag::HasSeekElementCount) != 0) {
    uint8_t count[4] = {};
    if (!ReadExact(count, sizeof count)) return Fail(Failure::Truncated);
    elements = Le32(count);
  }

  info->version = Le16(header + 4);
  info->compressionLevel = Le16(header + 6);
  info->formatFlags = formatFlags;
  info->totalFrames = static_cast<int32_t>(totalFrames);
  info->finalFrameBlocks = static_cast<int32_t>(Le32(header + 28));
  info->channels = Le16(header + 10);
  info->sampleRate = static_cast<int32_t>(Le32(header + 12));
  // This layout stores no frame length, so it follows from version and level. Version 3850 gets
  // 73728 blocks at level 4000 but 9216 at level 2000; from 3900 on the level no longer matters.
  if (info->version >= 3950) {
    info->blocksPerFrame = 294912;
  } else if (info->version >= 3900 || (info->version >= 3800 && info->compressionLevel == 4000)) {
    info->blocksPerFrame = 73728;
  } else {
    info->blocksPerFrame = 9216;
  }
  // The 8-bit flag wins if both flags are set.
  if ((formatFlags & FormatFlag::EightBit) != 0) {
    info->bitsPerSample = 8;
  } else if ((formatFlags & FormatFlag::TwentyFourBit) != 0) {
    info->bitsPerSample = 24;
  } else {
    info->bitsPerSample = 16;
  }

  const bool createWavHeader = (formatFlags & FormatFlag::CreateWavHeader) != 0;
  const uint32_t storedHeaderBytes = Le32(header + 16);
  const uint32_t terminatingBytes = Le32(header + 20);
  if (!createWavHeader && storedHeaderBytes > static_cast<uint32_t>(kInt32Max)) {
    return Fail(Failure::Truncated);
  }
  if (terminatingBytes > fileSize) return Fail(Failure::Truncated);
  if (terminatingBytes > static_cast<uint32_t>(kInt32Max)) return Fail(Failure::Implausible);
  info->wavHeaderBytes = createWavHeader ? 44 : static_cast<int32_t>(storedHeaderBytes);
  info->wavTerminatingBytes = static_cast<int32_t>(terminatingBytes);
  if (Derive(info, fileSize) != 0) return -1;

  if (!createWavHeader) {
    if (int64_t{storedHeaderBytes} > Remaining(fileSize)) return Fail(Failure::Truncated);
    uint8_t* wavHeader = NewArray<uint8_t>(storedHeaderBytes);
    if (wavHeader == nullptr) return Fail(Failure::OutOfMemory);
    info->wavHeaderData.Assign(wavHeader, true);
    if (!ReadExact(wavHeader, storedHeaderBytes)) return Fail(Failure::Truncated);
  }

  const bool hasSeekBits = info->version <= 3800;
  // The two tables are checked together before either is allocated: 100 entries need 500 bytes
  // with seek bits and 400 without.
  const int64_t tableBytes = int64_t{elements} * (hasSeekBits ? 5 : 4);
  if (tableBytes > Remaining(fileSize)) return Fail(Failure::Truncated);
  if (!ReadSeekTable(info, elements)) return -1;
  if (hasSeekBits) {
    uint8_t* seekBits = NewArray<uint8_t>(elements);
    if (seekBits == nullptr) return Fail(Failure::OutOfMemory);
    info->seekBitTable.Assign(seekBits, true);
    if (!ReadExact(seekBits, elements)) return Fail(Failure::Truncated);
  }
  return 0;
}

// Expects the file position at the first entry, and blocksPerFrame and blockAlign already set by
// Derive.
bool ApeHeaderReader::ReadSeekTable(ApeFileInfo* info, uint32_t elements) {
  // A table's entries are counted as frames and lengths are 32-bit: more
  // than 2^31 of them is no real file.
  if (elements > static_cast<uint32_t>(kInt32Max)) {
    Fail(Failure::Implausible);
    return false;
  }
  uint64_t* entries = NewArray<uint64_t>(elements);
  if (entries == nullptr) {
    Fail(Failure::OutOfMemory);
    return false;
  }
  info->seekByteTable.Assign(entries, true);
  info->seekTableElements = static_cast<int32_t>(elements);
  // The stored 32-bit entries are read into the table's first half and
  // widened from the back, so that no second copy is needed.
  auto* raw = reinterpret_cast<uint8_t*>(entries);
  for (uint64_t done = 0; done < uint64_t{elements} * 4;) {
    // ReadExact takes a 32-bit count, while a table can approach 8 GiB, so it is read in pieces of
    // at most 1 GiB.
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{elements} * 4 - done, uint64_t{1} << 30));
    if (!ReadExact(raw + done, n)) {
      Fail(Failure::Truncated);
      return false;
    }
    done += n;
  }
  // Going backwards keeps unread entries intact. Writing entry 3 fills bytes 24 to 31, where
  // stored entries 6 and 7 were, and those are already widened; stored entries 0 to 2 in bytes 0
  // to 11 are untouched. Going forwards, entry 0 would overwrite stored entry 1.
  for (uint32_t i = elements; i > 0; --i) entries[i - 1] = Le32(raw + 4 * (i - 1));
  ReconstructSeekOffsets(entries, elements, MaxFrameBytes(info->blocksPerFrame, info->blockAlign));
  return true;
}

int32_t ApeHeaderReader::Derive(ApeFileInfo* info, int64_t fileSize) {
  // Values no encoder writes and that would overflow sizes further on. No
  // channels or no bits leave a block of 0 bytes, which nothing here divides
  // by; the decoders refuse such files when they start. A sample rate of 0
  // is allowed too: the length is then 0.
  if (info->channels < 0 || info->channels > kMaxChannels) return Fail(Failure::Implausible);
  if (info->bitsPerSample < 0 || info->bitsPerSample > kMaxBitsPerSample) return Fail(Failure::Implausible);
  // These fields are unsigned in the file. A stored value of 2^31 or more became negative in the
  // cast to int32 and is caught here.
  if (info->sampleRate < 0 || info->totalFrames < 0 || info->blocksPerFrame < 0) {
    return Fail(Failure::Implausible);
  }
  info->bytesPerSample = info->bitsPerSample / 8;
  info->blockAlign = info->bytesPerSample * info->channels;
  // Keeps the PCM size of one full frame within int32.
  if (int64_t{info->blocksPerFrame} * info->blockAlign > kInt32Max) return Fail(Failure::Implausible);

  int64_t totalBlocks = 0;
  if (info->totalFrames > 0) {
    // Every frame holds at least one byte of data, and no frame is longer
    // than the frame length the header gives.
    if (info->blocksPerFrame == 0 || info->totalFrames > fileSize) return Fail(Failure::Implausible);
    if (info->finalFrameBlocks < 0 || info->finalFrameBlocks > info->blocksPerFrame) {
      return Fail(Failure::Implausible);
    }
    // Only the last frame may be shorter: 3 frames of 73728 with a final 1000 give 2 * 73728 +
    // 1000 = 148456 blocks.
    totalBlocks = int64_t{info->totalFrames - 1} * info->blocksPerFrame + info->finalFrameBlocks;
  }
  info->totalBlocks = totalBlocks;
  // Below 2^62: frames and the bytes of one frame are each below 2^31.
  info->wavDataBytes = int64_t{info->blockAlign} * totalBlocks;
  // Without a stored header, the one that stands in: RF64 when the audio
  // does not fit a RIFF file.
  if ((info->formatFlags & FormatFlag::CreateWavHeader) != 0) {
    info->wavHeaderBytes = StandInWavHeaderBytes(info->wavDataBytes, info->wavTerminatingBytes);
  }
  info->wavTotalBytes = info->wavDataBytes + info->wavHeaderBytes + info->wavTerminatingBytes;
  info->apeTotalBytes = fileSize;
  // The product is formed in double because totalBlocks * 1000 could overflow int64. 66150 blocks
  // at 44100 Hz give 1500 ms.
  info->lengthMs = info->sampleRate > 0 ? ClampToInt64(static_cast<double>(totalBlocks) * 1000.0 / info->sampleRate) : 0;
  // Bits per millisecond equal kilobits per second: 1,000,000 bytes over 40,000 ms give 200.
  info->averageBitrate =
      info->lengthMs > 0 ? ClampToInt32(static_cast<double>(info->apeTotalBytes) * 8.0 / static_cast<double>(info->lengthMs)) : 0;
  // 16-bit stereo at 44100 Hz gives 4 * 44100 * 8 / 1000 = 1411. The cap below is reachable: a
  // block of 128 bytes at the highest sample rate exceeds int32.
  const int64_t decompressed = int64_t{info->blockAlign} * info->sampleRate * 8 / 1000;
  info->decompressedBitrate = static_cast<int32_t>(std::min<int64_t>(decompressed, kInt32Max));
  return 0;
}

}  // namespace ape
