#pragma once
#include <cstdint>

namespace ape {

// Numeric queries about an open APE file. 1000-1030 and 3000 are answered by
// ApeInfo; 2000-2005 by the decompressors.
enum class InfoId : int32_t {
  Version = 1000,
  CompressionLevel = 1001,
  FormatFlags = 1002,
  SampleRate = 1003,
  BitsPerSample = 1004,
  BytesPerSample = 1005,
  Channels = 1006,
  BlockAlign = 1007,
  BlocksPerFrame = 1008,
  FinalFrameBlocks = 1009,
  TotalFrames = 1010,
  WavHeaderBytes = 1011,
  WavTerminatingBytes = 1012,
  WavDataBytes = 1013,
  WavTotalBytes = 1014,
  ApeTotalBytes = 1015,
  TotalBlocks = 1016,
  LengthMs = 1017,
  AverageBitrate = 1018,
  FrameBitrate = 1019,
  DecompressedBitrate = 1020,
  Retired1021 = 1021,
  SeekBit = 1022,
  SeekByte = 1023,
  WavHeaderData = 1024,
  WavTerminatingData = 1025,
  WaveFormat = 1026,
  Io = 1027,
  FrameBytes = 1028,
  FrameBlocks = 1029,
  Tag = 1030,

  DecodeCurrentBlock = 2000,
  DecodeCurrentMs = 2001,
  DecodeTotalBlocks = 2002,
  DecodeLengthMs = 2003,
  DecodeCurrentBitrate = 2004,
  DecodeAverageBitrate = 2005,

  FileInfoRecord = 3000,
};

// Parameters and results of queries carry integers (byte counts and
// offsets of files of any size) or, for some ids, pointers: 64 bits hold
// either on every platform.
using InfoValue = int64_t;

// A pointer as a query's value, and back.
template <class T>
InfoValue InfoFromPointer(T* pointer) {
  return static_cast<InfoValue>(reinterpret_cast<intptr_t>(pointer));
}
template <class T>
T* InfoToPointer(InfoValue value) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(value));
}

}  // namespace ape
