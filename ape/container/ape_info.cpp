/*
 * Opens an APE file, keeps its parsed header and answers queries about it by id. Both constructors
 * load the header first and attach a tag object afterwards; if a step fails they clear the object
 * and report InvalidInputFile. GetInfo answers from the parsed record, and some answers are built
 * from other queries, such as a frame's bitrate from its bytes and blocks. The last frame's size
 * and the terminating data also depend on the file and the tag, because both are located from the
 * end of the file.
 */
#include "ape/container/ape_info.h"

#include <cstring>
#include <new>

#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_tag.h"
#include "ape/container/error_code.h"
#include "ape/container/wave_format.h"

namespace ape {
namespace {
// Names of network streams: their tag is read only when a query needs it,
// so that opening does not fetch the end of the stream.
bool IsStreamName(const WideChar* name) {
  static const char kHttp[] = "http://";
  static const char kM01p[] = "m01p://";
  auto matches = [name](const char* prefix) {
    for (int i = 0; i < 7; ++i) {
      WideChar c = name[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<WideChar>(c + 32);
      if (c != static_cast<unsigned char>(prefix[i])) return false;  // also stops at the terminator
    }
    return true;
  };
  return name != nullptr && (matches(kHttp) || matches(kM01p));
}
}  // namespace

ApeInfo::ApeInfo(int32_t* errorCode, const WideChar* fileName, ApeTag* tag) {
  *errorCode = ErrorCode::Success;
  Clear();
  FileIo* io = CreatePlatformFileIo();
  if (io == nullptr) {
    *errorCode = ErrorCode::InvalidInputFile;
    return;
  }
  io_.Assign(io, false, true);
  // The order of the tests matters: the name is checked before it is opened, and the header is
  // parsed only from an open file.
  if (fileName == nullptr || io->Open(fileName) != 0 || LoadFileInformation() != 0) {
    Clear();
    *errorCode = ErrorCode::InvalidInputFile;
    return;
  }
  // A tag passed in is stored only once the header has loaded; after an earlier failure this
  // object does not hold it.
  if (tag != nullptr) {
    tag_.Assign(tag, false, true);
  } else {
    auto* created = new (std::nothrow) ApeTag(io, !IsStreamName(fileName));
    if (created == nullptr) {
      Clear();
      *errorCode = ErrorCode::InvalidInputFile;
      return;
    }
    tag_.Assign(created, false, true);
  }
}

ApeInfo::ApeInfo(int32_t* errorCode, FileIo* io, ApeTag* tag) {
  *errorCode = ErrorCode::Success;
  Clear();
  io_.Assign(io, false, false);
  if (LoadFileInformation() != 0) {
    Clear();
    *errorCode = ErrorCode::InvalidInputFile;
    return;
  }
  if (tag != nullptr) {
    tag_.Assign(tag, false, true);
  } else {
    auto* created = new (std::nothrow) ApeTag(io, true);
    if (created == nullptr) {
      Clear();
      *errorCode = ErrorCode::InvalidInputFile;
      return;
    }
    tag_.Assign(created, false, true);
  }
}

ApeInfo::~ApeInfo() { Clear(); }

int32_t ApeInfo::LoadFileInformation() {
  if (!io_) return -1;
  // A repeated call succeeds without parsing again until Clear resets the flag.
  if (loaded_) return 0;
  ApeHeaderReader reader(io_.Get());
  const int32_t result = reader.Analyze(&info_);
  if (result == 0) loaded_ = true;
  return result;
}

int32_t ApeInfo::Clear() {
  io_.Release();
  info_.wavHeaderData.Release();
  info_.seekBitTable.Release();
  info_.seekByteTable.Release();
  info_.descriptor.Release();
  tag_.Release();
  // The element count bounds the seek queries, so it is reset with the tables. The other plain
  // numbers in the record keep their values.
  info_.seekTableElements = 0;
  loaded_ = false;
  return 0;
}

// What signals failure depends on the query: unknown ids and most invalid requests give -1, while
// the seek and frame bitrate queries give 0.
InfoValue ApeInfo::GetInfo(InfoId id, InfoValue param1, InfoValue param2) {
  ApeFileInfo& f = info_;
  switch (id) {
    case InfoId::Version: return f.version;
    case InfoId::CompressionLevel: return f.compressionLevel;
    case InfoId::FormatFlags: return f.formatFlags;
    case InfoId::SampleRate: return f.sampleRate;
    case InfoId::BitsPerSample: return f.bitsPerSample;
    case InfoId::BytesPerSample: return f.bytesPerSample;
    case InfoId::Channels: return f.channels;
    case InfoId::BlockAlign: return f.blockAlign;
    case InfoId::BlocksPerFrame: return f.blocksPerFrame;
    case InfoId::FinalFrameBlocks: return f.finalFrameBlocks;
    case InfoId::TotalFrames: return f.totalFrames;
    case InfoId::WavHeaderBytes: return f.wavHeaderBytes;
    case InfoId::WavTerminatingBytes: return f.wavTerminatingBytes;
    case InfoId::WavDataBytes: return f.wavDataBytes;
    case InfoId::WavTotalBytes: return f.wavTotalBytes;
    case InfoId::ApeTotalBytes: return f.apeTotalBytes;
    case InfoId::TotalBlocks: return f.totalBlocks;
    case InfoId::LengthMs: return f.lengthMs;
    case InfoId::AverageBitrate: return f.averageBitrate;
    case InfoId::DecompressedBitrate: return f.decompressedBitrate;
    case InfoId::Retired1021: return -1;

    case InfoId::FrameBitrate: {
      const InfoValue frameBytes = GetInfo(InfoId::FrameBytes, param1);
      const InfoValue frameBlocks = GetInfo(InfoId::FrameBlocks, param1);
      // Also catches the -1 that both queries return for a frame outside the file.
      if (frameBytes <= 0 || frameBlocks <= 0 || f.sampleRate <= 0) return 0;
      const int64_t frameMs = frameBlocks * 1000 / f.sampleRate;
      // A frame shorter than 1 ms rounds down to 0 and must not become the divisor. For
      // comparison, 73728 blocks at 44100 Hz last 1671 ms, and 300000 bytes then give 2400000 /
      // 1671 = 1436.
      if (frameMs == 0) return 0;
      return frameBytes * 8 / frameMs;
    }

    case InfoId::SeekBit: {
      if (f.version > 3800) return 0;
      // Frames beyond a short table answer as frames outside the file.
      if (param1 < 0 || param1 >= f.totalFrames || param1 >= f.seekTableElements || !f.seekBitTable) return 0;
      return f.seekBitTable[static_cast<size_t>(param1)];
    }

    case InfoId::SeekByte: {
      if (param1 < 0 || param1 >= f.totalFrames || param1 >= f.seekTableElements || !f.seekByteTable) return 0;
      // Table entries count from the magic, so the bytes before it are added to get a file
      // position: entry 1000 behind 267 bytes of junk gives 1267.
      return static_cast<InfoValue>(f.seekByteTable[static_cast<size_t>(param1)]) + f.junkHeaderBytes;
    }

    case InfoId::WavHeaderData: {
      // For this query param1 carries the destination pointer and param2 its size in bytes.
      auto* buffer = InfoToPointer<uint8_t>(param1);
      if ((f.formatFlags & FormatFlag::CreateWavHeader) != 0) {
        const int32_t bytes = StandInWavHeaderBytes(f.wavDataBytes, f.wavTerminatingBytes);
        if (param2 < bytes || buffer == nullptr) return -1;
        WaveFormatEx format;
        FillWaveFormatEx(&format, f.sampleRate, f.bitsPerSample, f.channels);
        FillStandInWavHeader(buffer, f.wavDataBytes, &format, f.wavTerminatingBytes);
        return 0;
      }
      if (f.wavHeaderBytes > param2) return -1;
      // An empty stored header succeeds even without a buffer.
      if (f.wavHeaderBytes > 0) {
        if (buffer == nullptr || !f.wavHeaderData) return -1;
        std::memcpy(buffer, f.wavHeaderData.Get(), static_cast<size_t>(f.wavHeaderBytes));
      }
      return 0;
    }

    case InfoId::WavTerminatingData:
      return ReadTerminatingData(InfoToPointer<uint8_t>(param1), static_cast<int32_t>(param2));

    case InfoId::WaveFormat: {
      auto* format = InfoToPointer<WaveFormatEx>(param1);
      if (format == nullptr) return -1;
      FillWaveFormatEx(format, f.sampleRate, f.bitsPerSample, f.channels);
      return 0;
    }

    case InfoId::Io: return InfoFromPointer(io_.Get());

    case InfoId::FrameBytes: {
      if (param1 < 0 || param1 >= f.totalFrames) return -1;
      // The last frame has no successor to subtract from, so its end is where the terminating data
      // begins. In a file of 10000 bytes with a 150-byte tag and 50 terminating bytes, a frame
      // starting at 9000 has 800 bytes.
      if (param1 == f.totalFrames - 1) {
        const int64_t size = io_ ? io_->GetSize() : 0;
        const int64_t tagBytes = tag_ ? tag_->GetTagBytes() : 0;
        return size - f.wavTerminatingBytes - tagBytes - GetInfo(InfoId::SeekByte, param1);
      }
      return GetInfo(InfoId::SeekByte, param1 + 1) - GetInfo(InfoId::SeekByte, param1);
    }

    case InfoId::FrameBlocks:
      if (param1 < 0 || param1 >= f.totalFrames) return -1;
      return param1 == f.totalFrames - 1 ? f.finalFrameBlocks : f.blocksPerFrame;

    case InfoId::Tag: return InfoFromPointer(tag_.Get());
    case InfoId::FileInfoRecord: return InfoFromPointer(&info_);
    default: return -1;
  }
}

int32_t ApeInfo::ReadTerminatingData(uint8_t* buffer, int32_t size) {
  const ApeFileInfo& f = info_;
  if (f.wavTerminatingBytes > size) return -1;
  if (f.wavTerminatingBytes <= 0) return 0;
  if (buffer == nullptr || !io_ || !tag_) return -1;
  FileIo* io = io_.Get();
  const int64_t resumeAt = io->GetPosition();
  // The terminating data sits just before the tag: 50 bytes ahead of a 150-byte tag start 200
  // bytes before the end.
  const int64_t back = tag_->GetTagBytes() + f.wavTerminatingBytes;
  uint32_t got = 0;
  if (io->Seek(-back, SeekOrigin::End) == 0) {
    io->Read(buffer, static_cast<uint32_t>(f.wavTerminatingBytes), &got);
  }
  // Whatever could not be read stays zero rather than undefined.
  if (got < static_cast<uint32_t>(f.wavTerminatingBytes)) {
    std::memset(buffer + got, 0, static_cast<size_t>(f.wavTerminatingBytes) - got);
  }
  // The same FileIo is handed out by the Io query, so its position is put back for other users.
  // The result is 0 even after a short read, with the gap zeroed.
  if (resumeAt >= 0) io->Seek(resumeAt, SeekOrigin::Begin);
  return 0;
}

}  // namespace ape
