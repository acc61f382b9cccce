// A sheet's contents for display, with the tracks' ranges and durations.
#include "cue/cue_summary.h"

#include <new>

#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "cue/cue_track.h"

namespace cue {
namespace {

// Length of the APE file in milliseconds, or -1 when it cannot be opened.
int64_t AudioLengthMs(const std::string& name) {
  if (name.empty() || name.size() > kCueMaxFileName) return -1;
  std::unique_ptr<ape::WideChar[]> wide = ape::AnsiToWide(name.c_str());
  if (!wide) return -1;
  int32_t error = 0;
  std::unique_ptr<ape::ApeInfo> info(new (std::nothrow) ape::ApeInfo(&error, wide.get()));
  if (!info || error != 0) return -1;
  return info->GetInfo(ape::InfoId::LengthMs);
}

}  // namespace

CueLoadResult SummarizeCueSheet(const char* sheetFileName, CueSheetSummary* summary) {
  *summary = CueSheetSummary{};
  {
    auto lock = LockCueSheets();
    summary->result = LoadCueSheet(sheetFileName, &summary->error);
    summary->errorText = summary->error.message;
    summary->error.message = summary->errorText.c_str();
    const CueSheet* sheet = CurrentCueSheet();
    if (sheet) {
      summary->title = sheet->title;
      summary->performer = sheet->performer;
      summary->fileName = sheet->fileName;
      summary->fileType = sheet->fileType;
      summary->fileTypeCode = CueFileTypeCode(sheet->fileType);
      if (!summary->fileName.empty())
        summary->audioFileName = CueSheetDirectory(sheetFileName ? sheetFileName : "") + sheet->fileName;
      for (uint32_t i = 0; i < sheet->trackCount && i < sheet->capacity; ++i) {
        CueTrackRange range;
        FillCueTrackRange(*sheet, static_cast<int32_t>(i + 1), &range);
        CueTrackSummary track;
        track.number = sheet->tracks[i].number;
        track.title = sheet->tracks[i].title;
        track.performer = sheet->tracks[i].performer;
        track.startBlock = range.startBlock;
        track.finishBlock = range.finishBlock;
        track.lengthFrames = range.trackFrames;
        track.durationFrames = range.finishBlock == -1 ? -1 : range.trackFrames;
        summary->tracks.push_back(std::move(track));
      }
    }
    FreeCueSheet();
  }
  if (summary->result != kCueLoaded) return summary->result;

  bool needLength = false;
  for (const CueTrackSummary& track : summary->tracks) needLength |= track.durationFrames < 0;
  if (needLength) summary->audioLengthMs = AudioLengthMs(summary->audioFileName);
  if (summary->audioLengthMs >= 0) {
    for (CueTrackSummary& track : summary->tracks) {
      if (track.durationFrames >= 0) continue;
      CueTrackRange range;
      range.startBlock = track.startBlock;
      range.finishBlock = track.finishBlock;
      range.trackFrames = track.lengthFrames;
      track.durationFrames = CueTrackDurationFrames(range, summary->audioLengthMs);
    }
  }
  return summary->result;
}

}  // namespace cue
