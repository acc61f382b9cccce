/*
 * Gathers what an open APE file's header and tag hold into one plain report, and turns level and
 * flag numbers into names. ReadFileReport parses the file first and writes to the caller's report
 * only once that has succeeded, so a failure returns a reason and leaves the report untouched. Tag
 * fields become display text through a helper, and the frame data is then measured against the
 * real file size to find a cut. The report should come in fresh, because the cut's values are set
 * only when bytes are missing.
 */
#include "ape/codec/file_report.h"

#include <cstdio>

#include "ape/codec/job_result.h"

#include "ape/container/ape_file_info.h"
#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_info.h"
#include "ape/container/ape_names.h"
#include "ape/container/ape_tag.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/error_code.h"
#include "ape/container/file_io.h"
#include "ape/container/frame_data_check.h"
#include "ape/container/text_convert.h"

namespace ape {
namespace {

const char* KindText(ApeTag::Kind kind) {
  switch (kind) {
    case ApeTag::Kind::Id3v1: return "ID3v1";
    case ApeTag::Kind::Ape1000: return "APE 1000";
    case ApeTag::Kind::Ape2000: return "APE 2000";
    case ApeTag::Kind::None: break;
  }
  return "none";
}

// A null tag yields an empty list, so the caller need not test for one before asking for fields.
std::vector<TagFieldText> Fields(ApeTag* tag) {
  std::vector<TagFieldText> out;
  if (tag == nullptr) return out;
  for (int32_t i = 0; i < tag->GetFieldCount(); ++i) {
    const ApeTagField* field = tag->GetField(i);
    TagFieldText text{WideToUtf8(field->GetName()).get(), "", !field->IsText(), field->IsReadOnly(),
                      field->GetValueSize()};
    // Binary values are replaced by their size, which keeps raw bytes out of the text shown.
    if (text.binary) {
      text.value = "<binary, " + std::to_string(field->GetValueSize()) + " bytes>";
    } else {
      // Several values (zero bytes between them) are shown joined.
      const std::vector<std::string> values =
          SplitTextValues(field->GetValue(), static_cast<size_t>(field->GetValueSize()));
      // The separator goes before every value but the first: "A", zero byte, "B" becomes "A; B".
      for (size_t v = 0; v < values.size(); ++v) text.value += (v > 0 ? "; " : "") + values[v];
    }
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace

std::string LevelName(int32_t level) {
  const char* name = CompressionLevelName(level);
  return name != nullptr ? name : "";
}

// Names come out in ascending bit order. A set bit without a name is kept as hex, so an unnamed
// 0x4000 is listed as "0x4000" rather than dropped.
std::vector<std::string> FlagNames(int32_t flags) {
  std::vector<std::string> out;
  // Only the low 16 bits are looked at: after 0x8000 the shift gives 0x10000, which ends the loop.
  // Flags above that are not listed.
  for (int32_t bit = 1; bit <= 0x8000; bit <<= 1) {
    if ((flags & bit) == 0) continue;
    const char* name = FormatFlagName(bit);
    if (name != nullptr) {
      out.emplace_back(name);
    } else {
      char unknown[24];
      std::snprintf(unknown, sizeof unknown, "0x%04x", static_cast<unsigned>(bit));
      out.emplace_back(unknown);
    }
  }
  return out;
}

std::string ReadFileReport(FileIo* io, const std::string& file, ApeFileReport* r) {
  if (io->GetSize() < 0) return "cannot read the file's size";
  int32_t error = 0;
  ApeInfo info(&error, io);
  if (error != ErrorCode::Success) {
    // Ask the header reader again for the reason, which the file
    // information object does not keep.
    ApeHeaderReader reader(io);
    ApeFileInfo scratch;
    reader.Analyze(&scratch);
    // The second analysis may find no fault in the header although opening failed; the general
    // text then stands in, since an empty string would mean success to the caller.
    return reader.LastFailure() == ApeHeaderReader::Failure::None ? "not an APE file" : reader.LastFailureText();
  }
  const ApeFileInfo* record = &info.File();
  ApeTag* tag = info.Tag();
  const ApeFileInfo& f = *record;
  r->file = file;
  r->version = f.version;
  r->level = f.compressionLevel;
  r->flags = f.formatFlags;
  r->channels = f.channels;
  r->sampleRate = f.sampleRate;
  r->bits = f.bitsPerSample;
  r->bytesPerSample = f.bytesPerSample;
  r->blockAlign = f.blockAlign;
  r->blocksPerFrame = f.blocksPerFrame;
  r->finalFrameBlocks = f.finalFrameBlocks;
  r->totalFrames = f.totalFrames;
  r->totalBlocks = f.totalBlocks;
  r->lengthMs = f.lengthMs;
  r->averageBitrate = f.averageBitrate;
  r->decompressedBitrate = f.decompressedBitrate;
  r->wavHeaderBytes = f.wavHeaderBytes;
  r->wavDataBytes = f.wavDataBytes;
  r->wavTerminatingBytes = f.wavTerminatingBytes;
  r->wavTotalBytes = f.wavTotalBytes;
  r->apeTotalBytes = f.apeTotalBytes;
  r->junkHeaderBytes = record->junkHeaderBytes;
  r->seekTableElements = record->seekTableElements;
  r->tagKind = tag != nullptr ? KindText(tag->GetKind()) : "none";
  r->tagBytes = tag != nullptr ? tag->GetTagBytes() : 0;
  r->fields = Fields(tag);
  // The size is asked for again here; the check at the top has already turned away an input that
  // cannot tell it.
  const FrameDataCut cut = FindFrameDataCut(*record, io->GetSize());
  if (cut.missingBytes > 0) {
    // This result only carries values to FrameSpan and DescribeProblems, so that the report words
    // a cut just as the jobs do. The totals, frame length and sample rate must be filled in before
    // either is called.
    JobResult lost;
    lost.missingBytes = cut.missingBytes;
    lost.firstLostFrame = cut.firstLostFrame;
    lost.totalFrames = r->totalFrames;
    lost.totalBlocks = r->totalBlocks;
    lost.blocksPerFrame = r->blocksPerFrame;
    lost.sampleRate = r->sampleRate;
    r->missingBytes = cut.missingBytes;
    r->firstLostFrame = cut.firstLostFrame;
    // With firstLostFrame at -1 no frame is known to be lost, so lostFromBlock keeps its -1
    // instead of being worked out from a frame that does not exist.
    if (cut.firstLostFrame >= 0) r->lostFromBlock = lost.FrameSpan(cut.firstLostFrame).first;
    r->problems = DescribeProblems(lost);
  }
  return "";
}

}  // namespace ape
