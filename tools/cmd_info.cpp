// apetool info FILE [--json]: what an APE file's header and tag say.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ape/container/ape_file_info.h"
#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_info.h"
#include "ape/container/ape_names.h"
#include "ape/container/ape_tag.h"
#include "ape/container/error_code.h"
#include "ape/container/file_io.h"
#include "ape/container/frame_data_check.h"
#include "ape/container/text_convert.h"
#include "tools/command.h"

namespace {

const char kUsage[] =
    "usage: apetool info FILE [--json]\n\n"
    "Prints what the APE file FILE holds: version, compression level, format\n"
    "flags, channels, sample rate, bits per sample, block align, frames and\n"
    "blocks, length, bitrates, the sizes of the equivalent WAV file, the bytes\n"
    "before the APE data, the seek table, and the tag (none, ID3v1, APE 1000 or\n"
    "APE 2000) with its fields as text. With --json the same as one JSON object.\n"
    "Exit status 0, or 1 with a one-line error when FILE cannot be opened or is\n"
    "not a readable APE file.\n";

// Command-line names are UTF-8; file names inside the library are UTF-16.
std::vector<char16_t> WideName(const char* utf8) {
  std::vector<char16_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    uint32_t c = *p;
    int extra = 0;
    if (c >= 0xF0 && c < 0xF8) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      extra = 1;
    }
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3Fu);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  out.push_back(0);
  return out;
}

// Length of a well-formed UTF-8 sequence at p, or 0.
size_t Utf8Sequence(const unsigned char* p) {
  if (p[0] < 0x80) return 1;
  size_t span = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3 : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
  for (size_t i = 1; i < span; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return span;
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  while (*p != 0) {
    const unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++p;
    } else if (c == '\n') {
      out += "\\n";
      ++p;
    } else if (c == '\t') {
      out += "\\t";
      ++p;
    } else if (c == '\r') {
      out += "\\r";
      ++p;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++p;
    } else {
      const size_t span = Utf8Sequence(p);
      if (span == 0) {
        out += "\\ufffd";  // a byte that is not UTF-8 (file names may hold such)
        ++p;
      } else {
        out.append(reinterpret_cast<const char*>(p), span);
        p += span;
      }
    }
  }
  return out + "\"";
}

std::string LengthText(int32_t ms) {
  if (ms < 0) ms = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

std::string FlagList(int32_t flags, const char* separator) {
  std::string out;
  for (int32_t bit = 1; bit <= 0x8000; bit <<= 1) {
    if ((flags & bit) == 0) continue;
    const char* name = ape::FormatFlagName(bit);
    char unknown[24];
    if (name == nullptr) {
      std::snprintf(unknown, sizeof unknown, "0x%04x", static_cast<unsigned>(bit));
      name = unknown;
    }
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

const char* KindText(ape::ApeTag::Kind kind) {
  switch (kind) {
    case ape::ApeTag::Kind::Id3v1: return "ID3v1";
    case ape::ApeTag::Kind::Ape1000: return "APE 1000";
    case ape::ApeTag::Kind::Ape2000: return "APE 2000";
    case ape::ApeTag::Kind::None: break;
  }
  return "none";
}

struct FieldText {
  std::string name;
  std::string value;  // the text, or "<binary, N bytes>"
  bool binary;
  bool readOnly;
  int32_t size;
};

std::vector<FieldText> Fields(ape::ApeTag* tag) {
  std::vector<FieldText> out;
  if (tag == nullptr) return out;
  for (int32_t i = 0; i < tag->GetFieldCount(); ++i) {
    const ape::ApeTagField* field = tag->GetField(i);
    FieldText text{ape::WideToUtf8(field->GetName()).get(), "", !field->IsText(), field->IsReadOnly(),
                   field->GetValueSize()};
    if (text.binary) {
      text.value = "<binary, " + std::to_string(field->GetValueSize()) + " bytes>";
    } else {
      text.value.assign(field->GetValue(), static_cast<size_t>(field->GetValueSize()));
    }
    out.push_back(std::move(text));
  }
  return out;
}

struct Report {
  std::string file;
  int32_t version, level, flags, channels, sampleRate, bits, bytesPerSample, blockAlign;
  int32_t blocksPerFrame, finalFrameBlocks, totalFrames, totalBlocks, lengthMs;
  int32_t averageBitrate, decompressedBitrate;
  int32_t wavHeaderBytes, wavDataBytes, wavTerminatingBytes, wavTotalBytes, apeTotalBytes;
  int32_t junkHeaderBytes, seekTableElements;
  const char* tagKind;
  int32_t tagBytes;
  std::vector<FieldText> fields;
};

Report Collect(const char* file, ape::ApeInfo& info) {
  auto q = [&info](ape::InfoId id) { return static_cast<int32_t>(info.GetInfo(id)); };
  const auto* record = reinterpret_cast<const ape::ApeFileInfo*>(info.GetInfo(ape::InfoId::FileInfoRecord));
  auto* tag = reinterpret_cast<ape::ApeTag*>(info.GetInfo(ape::InfoId::Tag));
  using ape::InfoId;
  return Report{file,
                q(InfoId::Version),
                q(InfoId::CompressionLevel),
                q(InfoId::FormatFlags),
                q(InfoId::Channels),
                q(InfoId::SampleRate),
                q(InfoId::BitsPerSample),
                q(InfoId::BytesPerSample),
                q(InfoId::BlockAlign),
                q(InfoId::BlocksPerFrame),
                q(InfoId::FinalFrameBlocks),
                q(InfoId::TotalFrames),
                q(InfoId::TotalBlocks),
                q(InfoId::LengthMs),
                q(InfoId::AverageBitrate),
                q(InfoId::DecompressedBitrate),
                q(InfoId::WavHeaderBytes),
                q(InfoId::WavDataBytes),
                q(InfoId::WavTerminatingBytes),
                q(InfoId::WavTotalBytes),
                q(InfoId::ApeTotalBytes),
                record->junkHeaderBytes,
                record->seekTableElements,
                tag != nullptr ? KindText(tag->GetKind()) : "none",
                tag != nullptr ? tag->GetTagBytes() : 0,
                Fields(tag)};
}

// WAV sizes are 32-bit fields of the WAV format; they are shown unsigned.
unsigned WavSize(int32_t value) { return static_cast<unsigned>(value); }

void PrintText(const Report& r) {
  const char* levelName = ape::CompressionLevelName(r.level);
  std::printf("file:                  %s\n", r.file.c_str());
  std::printf("version:               %d\n", r.version);
  std::printf("compression level:     %d%s%s%s\n", r.level, levelName ? " (" : "", levelName ? levelName : "",
              levelName ? ")" : "");
  const std::string flags = FlagList(r.flags, ", ");
  std::printf("format flags:          0x%04x%s%s%s\n", static_cast<unsigned>(r.flags), flags.empty() ? "" : " (",
              flags.c_str(), flags.empty() ? "" : ")");
  std::printf("channels:              %d\n", r.channels);
  std::printf("sample rate:           %d Hz\n", r.sampleRate);
  std::printf("bits per sample:       %d\n", r.bits);
  std::printf("bytes per sample:      %d\n", r.bytesPerSample);
  std::printf("block align:           %d bytes\n", r.blockAlign);
  std::printf("blocks per frame:      %d\n", r.blocksPerFrame);
  std::printf("final frame blocks:    %d\n", r.finalFrameBlocks);
  std::printf("total frames:          %d\n", r.totalFrames);
  std::printf("total blocks:          %d\n", r.totalBlocks);
  std::printf("length:                %s (%d ms)\n", LengthText(r.lengthMs).c_str(), r.lengthMs);
  std::printf("average bitrate:       %d kbit/s\n", r.averageBitrate);
  std::printf("decompressed bitrate:  %d kbit/s\n", r.decompressedBitrate);
  std::printf("WAV header bytes:      %u\n", WavSize(r.wavHeaderBytes));
  std::printf("WAV data bytes:        %u\n", WavSize(r.wavDataBytes));
  std::printf("WAV terminating bytes: %u\n", WavSize(r.wavTerminatingBytes));
  std::printf("WAV total bytes:       %u\n", WavSize(r.wavTotalBytes));
  std::printf("APE total bytes:       %d\n", r.apeTotalBytes);
  std::printf("junk header bytes:     %d\n", r.junkHeaderBytes);
  std::printf("seek table elements:   %d\n", r.seekTableElements);
  std::printf("tag:                   %s", r.tagKind);
  if (r.tagBytes > 0) std::printf(" (%d bytes, %zu fields)", r.tagBytes, r.fields.size());
  std::printf("\n");
  for (const FieldText& f : r.fields) {
    std::printf("  %s: %s%s\n", f.name.c_str(), f.value.c_str(), f.readOnly ? " [read-only]" : "");
  }
}

void PrintJson(const Report& r) {
  const char* levelName = ape::CompressionLevelName(r.level);
  std::printf("{\n");
  std::printf("  \"file\": %s,\n", JsonText(r.file).c_str());
  std::printf("  \"version\": %d,\n", r.version);
  std::printf("  \"compressionLevel\": %d,\n", r.level);
  std::printf("  \"compressionLevelName\": %s,\n", levelName ? JsonText(levelName).c_str() : "null");
  std::printf("  \"formatFlags\": %d,\n", r.flags);
  std::printf("  \"formatFlagNames\": [");
  const std::string flags = FlagList(r.flags, "\n");
  size_t start = 0;
  for (bool first = true; start < flags.size(); first = false) {
    size_t end = flags.find('\n', start);
    if (end == std::string::npos) end = flags.size();
    std::printf("%s%s", first ? "" : ", ", JsonText(flags.substr(start, end - start)).c_str());
    start = end + 1;
  }
  std::printf("],\n");
  std::printf("  \"channels\": %d,\n", r.channels);
  std::printf("  \"sampleRate\": %d,\n", r.sampleRate);
  std::printf("  \"bitsPerSample\": %d,\n", r.bits);
  std::printf("  \"bytesPerSample\": %d,\n", r.bytesPerSample);
  std::printf("  \"blockAlign\": %d,\n", r.blockAlign);
  std::printf("  \"blocksPerFrame\": %d,\n", r.blocksPerFrame);
  std::printf("  \"finalFrameBlocks\": %d,\n", r.finalFrameBlocks);
  std::printf("  \"totalFrames\": %d,\n", r.totalFrames);
  std::printf("  \"totalBlocks\": %d,\n", r.totalBlocks);
  std::printf("  \"lengthMs\": %d,\n", r.lengthMs);
  std::printf("  \"length\": %s,\n", JsonText(LengthText(r.lengthMs)).c_str());
  std::printf("  \"averageBitrate\": %d,\n", r.averageBitrate);
  std::printf("  \"decompressedBitrate\": %d,\n", r.decompressedBitrate);
  std::printf("  \"wavHeaderBytes\": %u,\n", WavSize(r.wavHeaderBytes));
  std::printf("  \"wavDataBytes\": %u,\n", WavSize(r.wavDataBytes));
  std::printf("  \"wavTerminatingBytes\": %u,\n", WavSize(r.wavTerminatingBytes));
  std::printf("  \"wavTotalBytes\": %u,\n", WavSize(r.wavTotalBytes));
  std::printf("  \"apeTotalBytes\": %d,\n", r.apeTotalBytes);
  std::printf("  \"junkHeaderBytes\": %d,\n", r.junkHeaderBytes);
  std::printf("  \"seekTableElements\": %d,\n", r.seekTableElements);
  std::printf("  \"tag\": {\"kind\": %s, \"bytes\": %d, \"fields\": [", JsonText(r.tagKind).c_str(), r.tagBytes);
  for (size_t i = 0; i < r.fields.size(); ++i) {
    const FieldText& f = r.fields[i];
    std::printf("%s\n    {\"name\": %s, \"value\": %s, \"binary\": %s, \"readOnly\": %s, \"size\": %d}",
                i ? "," : "", JsonText(f.name).c_str(), JsonText(f.value).c_str(), f.binary ? "true" : "false",
                f.readOnly ? "true" : "false", f.size);
  }
  std::printf("%s]}\n}\n", r.fields.empty() ? "" : "\n  ");
}

int Fail(const char* file, const char* reason) {
  std::fprintf(stderr, "apetool info: %s: %s\n", file, reason);
  return 1;
}

int RunInfo(int argc, char** argv) {
  const char* file = nullptr;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "apetool info: unknown option '%s'\n%s", argv[i], kUsage);
      return 1;
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      std::fprintf(stderr, "apetool info: more than one FILE given\n%s", kUsage);
      return 1;
    }
  }
  if (file == nullptr) {
    std::fputs(kUsage, stderr);
    return 1;
  }

  std::unique_ptr<ape::FileIo> io(ape::CreatePlatformFileIo());
  if (!io || io->Open(WideName(file).data()) != 0) return Fail(file, "cannot open");
  if (io->GetSize() < 0) return Fail(file, "file too large (2 GiB or more)");
  int32_t error = 0;
  ape::ApeInfo info(&error, io.get());
  if (error != ape::ErrorCode::Success) {
    // Ask the header reader again for the reason, which the file
    // information object does not keep.
    ape::ApeHeaderReader reader(io.get());
    ape::ApeFileInfo scratch;
    reader.Analyze(&scratch);
    return Fail(file, reader.LastFailure() == ape::ApeHeaderReader::Failure::None ? "not an APE file"
                                                                                   : reader.LastFailureText());
  }
  const auto* record = reinterpret_cast<const ape::ApeFileInfo*>(info.GetInfo(ape::InfoId::FileInfoRecord));
  const int64_t missing = ape::MissingFrameDataBytes(*record, io->GetSize());
  if (missing > 0) return Fail(file, "truncated APE file (frame data runs past the end of the file)");
  const Report report = Collect(file, info);
  if (json) {
    PrintJson(report);
  } else {
    PrintText(report);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

apetool::CommandRegistrar reg("info", "show what an APE file's header and tag hold", RunInfo);

}  // namespace
