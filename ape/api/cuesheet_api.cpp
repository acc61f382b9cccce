// CUE sheets through the C functions: the project's sheet reader, each
// track placed in the one stream the sheet describes, at its rate.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ape/api/status.h"
#include "ape/cuesheet.h"
#include "ape/decoder.h"
#include "ape/tag.h"
#include "cue/reader/cue_document.h"
#include "cue/reader/cue_range.h"

// Parses a CUE sheet into a handle whose texts, tracks and warnings C callers read by pointer.
// Parse checks the arguments, has the sheet read, and lets PlaceTrack turn each track's times into
// blocks of one stream with a known rate and length; Point then links the C structs to the strings
// held beside them. ape_decoder_cuesheet feeds the same path from a decoder's tag. The pointers
// handed out live as long as the handle, until ape_cuesheet_free.
struct ape_cuesheet {
  struct Track {
    // Its text pointers are null until Point sets them to the strings below.
    ape_cue_track fields{};
    std::string title, performer, songwriter, composer, isrc, problem;
  };
  std::string title, performer, catalog;
  std::vector<Track> tracks;
  std::vector<std::string> warnings;
};

namespace {

// The reader's messages for a sheet without a name read ":LINE: why".
std::string LineText(const std::string& message) {
  return !message.empty() && message[0] == ':' ? "line " + message.substr(1) : message;
}

// Fills one track's C fields and its strings. A track that cannot play keeps its numbers and
// texts, with playable and both block bounds at 0 and the reason in problem.
void PlaceTrack(const cue::CueDocument& document, size_t index, int32_t rate, int64_t total, ape_cuesheet* sheet,
                ape_cuesheet::Track* out) {
  const cue::CueTrackEntry& entry = document.tracks[index];
  cue::CueTrackRange range;
  const auto count = static_cast<uint32_t>(document.tracks.size());
  // The range is asked for by a position counted from 1, as t.position is, not by the sheet's own
  // track number.
  cue::FillCueTrackRange(document, count, static_cast<int32_t>(index + 1), &range);
  ape_cue_track& t = out->fields;
  t.position = static_cast<unsigned>(index + 1);
  // Negative values become 0 before the cast, which would turn -1 into 4294967295.
  t.number = static_cast<unsigned>(std::max(entry.number, 0));
  t.type = entry.audio ? APE_CUE_AUDIO : APE_CUE_DATA;
  t.line = static_cast<unsigned>(std::max(entry.line, 0));
  // -1 marks a track without INDEX 01, since block 0 is a real position.
  t.index01_block = -1;
  if (entry.index01 >= 0) {
    const cue::CuePosition& p = entry.indexes[static_cast<size_t>(entry.index01)].position;
    // CUE times count 75 frames a second: 00:02:00 is frame 150, which is block 88200 at 44100 Hz.
    t.index01_block = cue::CueFramesToBlocks(cue::CuePositionFrames(p.minutes, p.seconds, p.frames), rate);
  }
  out->title = document.Utf8(entry.title);
  out->performer = document.Utf8(entry.performer);
  out->songwriter = document.Utf8(entry.songwriter);
  out->composer = document.Utf8(entry.composer);
  // Twelve zeros count as no ISRC, and the text stays empty.
  if (entry.isrc != "000000000000") out->isrc = document.Utf8(entry.isrc);

  // What keeps it from playing: the sheet itself, then where it falls in
  // the audio; the same checks, in the same order, as splitting it.
  std::string problem = range.problem;
  if (problem.empty()) problem = cue::CueTrackBeyondBlocks(range, rate);
  const int64_t start = std::max<int64_t>(range.StartBlock(rate), 0);
  const int64_t finish = range.FinishBlock(rate);
  // A start equal to total is already past the last block, which is total - 1.
  if (problem.empty() && start >= total) problem = cue::CueTrackPastEnd(range, "the audio");
  if (problem.empty()) {
    t.playable = 1;
    t.start_block = static_cast<uint64_t>(start);
    // A negative finish means the track runs to the end of the audio. With total 1000, a finish of
    // 1200 gives 1000 and the warning below, while one of 800 stays.
    t.end_block = static_cast<uint64_t>(finish < 0 ? total : std::min(finish, total));
    if (finish > total) {
      sheet->warnings.push_back("line " + std::to_string(range.endLine) + ": TRACK " + entry.numberText +
                                " ends after the end of the audio (it plays to the end)");
    }
  }
  out->problem = LineText(problem);
}

// Run once the tracks vector has its final size: a short string may keep its characters inside the
// object, so moving a Track would leave these pointers stale.
void Point(ape_cuesheet* sheet) {
  for (ape_cuesheet::Track& track : sheet->tracks) {
    track.fields.title = track.title.c_str();
    track.fields.performer = track.performer.c_str();
    track.fields.songwriter = track.songwriter.c_str();
    track.fields.composer = track.composer.c_str();
    track.fields.isrc = track.isrc.c_str();
    track.fields.problem = track.problem.c_str();
  }
}

ape_cuesheet* Parse(const char* text, size_t size, uint32_t sampleRate, uint64_t totalBlocks, int* error) {
  // Null with size 0 is an empty sheet and goes on to the reader.
  if (text == nullptr && size > 0) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, "no sheet given");
    return nullptr;
  }
  // The rate goes on as int32_t, so larger values are refused here.
  if (sampleRate == 0 || sampleRate > INT32_MAX) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, "a sample rate of " + std::to_string(sampleRate));
    return nullptr;
  }
  if (size > cue::kMaxCueSheetBytes) {
    ape::api::Fail(error, APE_ERROR_BAD_CUESHEET, "the sheet is larger than 1 MiB");
    return nullptr;
  }
  // The sheet is one stream's: its FILE lines all stand for that stream.
  const cue::CueDocument document = cue::ReadCueDocument(std::string(text == nullptr ? "" : text, size), "", true);
  if (document.refused) {
    const std::string why = document.error.line > 0
                                ? "line " + std::to_string(document.error.line) + ": " + document.Utf8(document.error.message)
                                : document.Utf8(document.error.message);
    ape::api::Fail(error, APE_ERROR_BAD_CUESHEET, why);
    return nullptr;
  }
  auto sheet = std::make_unique<ape_cuesheet>();
  sheet->title = document.hasTitle ? document.Utf8(document.title) : "";
  sheet->performer = document.Utf8(document.performer);
  sheet->catalog = document.Utf8(document.catalog);
  for (const cue::CueDiagnostic& warning : document.warnings)
    sheet->warnings.push_back(LineText(document.Where({warning.line, document.Utf8(warning.message)})));
  const auto rate = static_cast<int32_t>(sampleRate);
  // Capped so that the cast stays positive: UINT64_MAX becomes INT64_MAX.
  const auto total = static_cast<int64_t>(std::min<uint64_t>(totalBlocks, INT64_MAX));
  sheet->tracks.resize(document.tracks.size());
  for (size_t i = 0; i < document.tracks.size(); ++i) PlaceTrack(document, i, rate, total, sheet.get(), &sheet->tracks[i]);
  Point(sheet.get());
  if (error != nullptr) *error = APE_OK;
  return sheet.release();
}

}  // namespace

extern "C" {

ape_cuesheet* ape_cuesheet_parse(const char* text, size_t size, uint32_t sample_rate, uint64_t total_blocks,
                                 int* error) {
  ape::api::ClearDetail();
  // A bad_alloc must not leave through the C interface.
  try {
    return Parse(text, size, sample_rate, total_blocks, error);
  } catch (const std::bad_alloc&) {
    ape::api::Fail(error, APE_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
}

ape_cuesheet* ape_decoder_cuesheet(const ape_decoder* decoder, int* error) {
  ape::api::ClearDetail();
  ape_stream_info info{};
  if (decoder == nullptr || ape_decoder_get_info(decoder, &info) != APE_OK) {
    ape::api::Fail(error, APE_ERROR_INVALID_ARGUMENT, "no decoder given");
    return nullptr;
  }
  ape_tag_item item{};
  const ape_tag* tag = ape_decoder_tag(decoder);
  if (tag == nullptr || ape_tag_find(tag, "Cuesheet", &item) != APE_OK) {
    ape::api::Fail(error, APE_ERROR_OUT_OF_RANGE, "the file's tag holds no Cuesheet item");
    return nullptr;
  }
  // The item's value is passed with its length, so it needs no closing zero.
  return ape_cuesheet_parse(static_cast<const char*>(item.value), item.value_size, info.sample_rate, info.total_blocks,
                            error);
}

void ape_cuesheet_free(ape_cuesheet* sheet) { delete sheet; }

int ape_cuesheet_get_disc(const ape_cuesheet* sheet, ape_cue_disc* disc) {
  if (sheet == nullptr || disc == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  disc->title = sheet->title.c_str();
  disc->performer = sheet->performer.c_str();
  disc->catalog = sheet->catalog.c_str();
  return APE_OK;
}

size_t ape_cuesheet_track_count(const ape_cuesheet* sheet) { return sheet == nullptr ? 0 : sheet->tracks.size(); }

// The copy's text pointers still lead into the sheet and end with it.
int ape_cuesheet_get_track(const ape_cuesheet* sheet, size_t index, ape_cue_track* track) {
  if (sheet == nullptr || track == nullptr) return APE_ERROR_INVALID_ARGUMENT;
  if (index >= sheet->tracks.size()) return APE_ERROR_OUT_OF_RANGE;
  *track = sheet->tracks[index].fields;
  return APE_OK;
}

size_t ape_cuesheet_warning_count(const ape_cuesheet* sheet) { return sheet == nullptr ? 0 : sheet->warnings.size(); }

const char* ape_cuesheet_warning(const ape_cuesheet* sheet, size_t index) {
  return sheet == nullptr || index >= sheet->warnings.size() ? nullptr : sheet->warnings[index].c_str();
}

}  // extern "C"
