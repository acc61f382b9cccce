/*
 * Works out a duration as blocks divided by sample rate, without reading the samples here. The
 * file's first bytes choose the reader: the APE header reader or OpenPcmSource, with the APE
 * reader as the second try when the source cannot be opened. Each failure, and a length or rate
 * that is not known, comes back as -1.
 */
#include "ape/convert/audio_length.h"

#include <cstdio>
#include <memory>

#include "ape/codec/console.h"
#include "ape/codec/file_system.h"
#include "ape/container/ape_info.h"
#include "ape/container/error_code.h"
#include "ape/container/file_io.h"
#include "ape/convert/input_kind.h"
#include "ape/convert/pcm_source.h"

namespace ape {
namespace {

double ApeSeconds(const std::string& path) {
  std::unique_ptr<FileIo> io(CreatePlatformFileIo());
  if (!io || io->Open(CommandLineNameToWide(path.c_str()).get()) != 0) return -1;
  int32_t error = 0;
  ApeInfo info(&error, io.get());
  if (error != ErrorCode::Success) return -1;
  const ApeFileInfo& header = info.File();
  // Dividing as double keeps the fraction: 66150 blocks at 44100 Hz give 1.5 seconds. A rate of 0
  // gives -1 instead of a division by zero.
  return header.sampleRate > 0 ? static_cast<double>(header.totalBlocks) / header.sampleRate : -1;
}

}  // namespace

double AudioSecondsOf(const std::string& path) {
  if (path == "-" || RegularFileSize(path.c_str()) < 0) return -1;
  uint8_t head[kSniffBytes];
  FILE* file = OpenForReading(path.c_str());
  if (file == nullptr) return -1;
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // An APE file, or one that a tag or junk may lead: the APE header reader
  // looks past them.
  const InputKind kind = SniffInput(head, got);
  if (kind == InputKind::Ape || kind == InputKind::Unknown) return ApeSeconds(path);
  std::string error;
  std::unique_ptr<PcmSource> source = OpenPcmSource(path.c_str(), SourceOptions{}, &error);
  if (source == nullptr) return ApeSeconds(path);  // an ID3v2 tag leads APE files too
  if (source->TotalBlocks() < 0 || source->Format().sampleRate <= 0) return -1;
  return static_cast<double>(source->TotalBlocks()) / source->Format().sampleRate;
}

}  // namespace ape
