// apetool checksums SHEET|FILE... [--json] [--log LOG] [--offset N]: the
// AccurateRip, CTDB and CRC32 figures of a CD rip, checked against its log.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ape/ripcheck/checksum_job.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/json_output.h"

namespace {

using Json = nlohmann::json;

// Pads to eight upper-case digits, so 255 gives "000000FF" and the table columns in PrintText stay
// aligned.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// Only positive values get a sign added: 6 gives "+6", 0 gives "0" and -6 gives "-6".
std::string Signed(int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// Lists at most four offsets and counts the rest: six offsets print four, then " and 2 more".
std::string Offsets(const std::vector<int64_t>& offsets) {
  std::string text;
  const size_t shown = offsets.size() < 4 ? offsets.size() : 4;
  for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + Signed(offsets[i]);
  if (offsets.size() > shown) text += " and " + std::to_string(offsets.size() - shown) + " more";
  return text;
}

// Minutes, seconds and hundredths at 44100 frames a second, cut off rather than rounded. 1000000
// frames are 22 whole seconds with 29800 frames left, and 29800 * 100 / 44100 is 67, hence
// "0:22.67". Minutes are not carried into hours.
std::string Duration(int64_t frames) {
  const int64_t seconds = frames / 44100;
  char text[48];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%02" PRId64, seconds / 60, seconds % 60,
                (frames % 44100) * 100 / 44100);
  return text;
}

// What the offset search found for an item that differs.
std::string Found(const ape::LogCheckItem& item) {
  // An item that was not searched gets no text, so that a missing search is not taken for one that
  // found nothing.
  if (!item.searched) return "";
  std::string text;
  // The stated value and the database's value are handled apart, so an item can get either part,
  // both or neither. The 2940 in these texts is also named in kHelp and has to be changed together
  // with it.
  if (item.stated != item.computed) {
    text += item.statedAt.empty() ? "; not found at any read offset within 2940 frames"
                                  : "; found at read offset " + Offsets(item.statedAt);
  }
  if (item.hasDatabase && item.database != item.computed) {
    text += item.databaseAt.empty() ? "; the database's [" + Hex(item.database) + "] at no read offset within 2940 frames"
                                    : "; the database's [" + Hex(item.database) + "] at read offset " +
                                          Offsets(item.databaseAt);
  }
  return text;
}

// An empty list becomes an empty array, not null; under "statedAt" that means searched and not
// found.
Json OffsetsJson(const std::vector<int64_t>& offsets) { return Json(offsets); }

// Gives the whole report as one object. Checksums are written as hex strings through Hex, while
// counts, positions and offsets stay numbers. Values that do not apply are null, but the "log"
// object and some keys of its items are left out altogether, so a reader has to test for them.
Json ToJson(const ape::ChecksumReport& r) {
  const ape::DiscLayout& layout = r.disc.layout;
  Json out;
  out["sheet"] = r.disc.sheet.empty() ? Json(nullptr) : Json(r.disc.sheet);
  out["offset"] = r.figures.offset;
  out["frames"] = layout.totalFrames;
  out["leadFrames"] = layout.LeadFrames();
  Json files = Json::array();
  // figures.files is read with the index of layout.files, so the two lists must have the same
  // length and order; the same goes for the tracks below.
  for (size_t i = 0; i < layout.files.size(); ++i) {
    // The JSON library turns a list of pairs that each start with a string into an object, so
    // every entry here must keep that shape.
    files.push_back({{"path", layout.files[i].path}, {"frames", layout.files[i].frames},
                     {"crc32", Hex(r.figures.files[i].crc32)}, {"crc32NoNull", Hex(r.figures.files[i].crc32NoNull)}});
  }
  out["files"] = files;
  Json tracks = Json::array();
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const ape::DiscTrack& t = layout.tracks[i];
    const ape::TrackFigures& f = r.figures.tracks[i];
    tracks.push_back({{"position", t.position},
                      {"number", t.number},
                      {"start", t.start},
                      {"frames", t.Frames()},
                      {"arV1", Hex(f.arV1)},
                      {"arV2", Hex(f.arV2)},
                      {"arFrames", f.arFrames},
                      {"frame450", f.hasFrame450 ? Json(Hex(f.frame450)) : Json(nullptr)},
                      {"crc32", Hex(f.crc32)},
                      {"crc32NoNull", Hex(f.crc32NoNull)},
                      {"ctdb", Hex(f.ctdb)}});
  }
  out["tracks"] = tracks;
  out["crc32"] = Hex(r.figures.crc32);
  out["crc32NoNull"] = Hex(r.figures.crc32NoNull);
  out["ctdb"] = Hex(r.figures.ctdb);
  out["accurateRipId"] = r.ids.accurateRipId;
  out["accurateRipFile"] = r.ids.accurateRipFile;
  out["freedbId"] = Hex(r.ids.freedb);
  out["ctdbTocId"] = r.ids.ctdbTocId;
  out["notes"] = r.disc.notes;
  out["damage"] = r.damage;
  if (r.hasLog) {
    Json items = Json::array();
    for (const ape::LogCheckItem& item : r.check.items) {
      // Track number 0 stands for the whole image and is written as null; PrintText shows it as
      // "image".
      Json j = {{"track", item.trackNumber == 0 ? Json(nullptr) : Json(item.trackNumber)},
                {"what", item.what},
                {"line", item.line},
                {"stated", Hex(item.stated)},
                {"computed", Hex(item.computed)},
                {"matches", item.matches}};
      // Present only when the log item carries a database value, so that a zero is not mistaken
      // for one.
      if (item.hasDatabase) j["database"] = Hex(item.database);
      // Leaving the keys out tells "not searched" apart from the empty array of a search without a
      // find.
      if (item.searched) {
        j["statedAt"] = OffsetsJson(item.statedAt);
        if (item.hasDatabase) j["databaseAt"] = OffsetsJson(item.databaseAt);
      }
      items.push_back(std::move(j));
    }
    out["log"] = {{"program", ape::RipProgramName(r.log.program)},
                  {"version", r.log.version},
                  {"rangeRip", r.log.rangeRip},
                  {"readOffset", r.log.hasReadOffset ? Json(r.log.readOffset) : Json(nullptr)},
                  {"gaps", r.log.gapsText},
                  {"matches", r.check.AllMatch()},
                  {"items", items},
                  {"missing", r.check.missing},
                  {"notes", r.check.notes},
                  {"warnings", r.log.warnings}};
  }
  return out;
}

void PrintText(const ape::ChecksumReport& r, const std::string& logName) {
  const ape::DiscLayout& layout = r.disc.layout;
  // Without a sheet the first file's path names the rip, so the layout must then have at least one
  // file.
  const std::string name = r.disc.sheet.empty() ? layout.files.front().path : r.disc.sheet;
  // The temporary strings behind the c_str() calls live until the end of the statement, after
  // printf has read them; they must not be moved into pointers set beforehand.
  std::printf("%s: %zu %s, %s (%" PRId64 " frames) in %zu %s%s\n", name.c_str(), layout.tracks.size(),
              layout.tracks.size() == 1 ? "track" : "tracks", Duration(layout.totalFrames).c_str(), layout.totalFrames,
              layout.files.size(), layout.files.size() == 1 ? "file" : "files",
              r.figures.offset != 0 ? (", read offset " + Signed(r.figures.offset)).c_str() : "");
  std::printf("AccurateRip id  %s  %s\n", r.ids.accurateRipId.c_str(), r.ids.accurateRipFile.c_str());
  std::printf("CTDB TOC id     %s\n", r.ids.ctdbTocId.c_str());
  std::printf("\n  #  track  AR v1     AR v2     frame450  CRC32     no nulls  CTDB\n");
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const ape::TrackFigures& f = r.figures.tracks[i];
    // Eight dashes stand in for a missing frame-450 value, as wide as Hex's result, so the columns
    // after it do not shift.
    std::printf("%3d  %5d  %s  %s  %s  %s  %s  %s\n", static_cast<int>(layout.tracks[i].position),
                static_cast<int>(layout.tracks[i].number), Hex(f.arV1).c_str(), Hex(f.arV2).c_str(),
                f.hasFrame450 ? Hex(f.frame450).c_str() : "--------", Hex(f.crc32).c_str(),
                Hex(f.crc32NoNull).c_str(), Hex(f.ctdb).c_str());
  }
  std::printf("\ndisc  CRC32 %s  no nulls %s  CTDB %s\n", Hex(r.figures.crc32).c_str(), Hex(r.figures.crc32NoNull).c_str(),
              Hex(r.figures.ctdb).c_str());
  if (!r.hasLog) return;
  // The version text is the heading when the log has one, else the program's name.
  std::printf("\n%s: %s\n", logName.c_str(), r.log.version.empty() ? ape::RipProgramName(r.log.program) : r.log.version.c_str());
  size_t matched = 0;
  for (const ape::LogCheckItem& item : r.check.items) {
    matched += item.matches ? 1 : 0;
    const std::string where = item.trackNumber == 0 ? std::string("image    ") : "track " + std::to_string(item.trackNumber);
    // The verdict is about the stated value alone. Found may still add a remark on the database's
    // value after "matches".
    std::string verdict = item.matches ? "matches" : "differs: the audio gives " + Hex(item.computed);
    std::printf("%-9s  %-24s %s  %s%s\n", where.c_str(), item.what.c_str(), Hex(item.stated).c_str(), verdict.c_str(),
                Found(item).c_str());
  }
  for (const std::string& m : r.check.missing) std::printf("%s\n", m.c_str());
  // Missing entries count as differing but are not in the total: with 10 items, 9 of them
  // matching, and 2 missing, the line reads "9 of 10 values match, 3 differ". matched cannot
  // exceed the item count, so the unsigned subtraction does not wrap.
  const size_t differ = r.check.items.size() - matched + r.check.missing.size();
  std::printf("%s: %zu of %zu %s match%s\n", logName.c_str(), matched, r.check.items.size(),
              r.check.items.size() == 1 ? "value" : "values",
              differ == 0 ? "" : (", " + std::to_string(differ) + (differ == 1 ? " differs" : " differ")).c_str());
}

// MakeCommandParser and the error messages both read this. The first member is the name printed in
// the hint, and each usage line starts with "apetool" because the formatter adds only "usage: " or
// an indent.
const apetool::CommandHelp kHelp = {
    "checksums",
    "apetool checksums [OPTIONS] SHEET\n"
    "apetool checksums [OPTIONS] FILE...\n",
    "Computes the figures that rip logs and the AccurateRip and CTDB databases\n"
    "give for a CD rip: per track the AccurateRip v1 and v2 sums, the frame-450\n"
    "value, the CRC32 with and without null samples and the CTDB CRC; for the\n"
    "disc the image's CRC32s, the CTDB CRC, the AccurateRip id with the name of\n"
    "its database file, and the CTDB TOC id. SHEET is a CUE sheet (or an APE\n"
    "file whose tag holds one) of an image or of one file per track; FILE... are\n"
    "the tracks, one file each, in disc order. Any format apetool reads will do\n"
    "(APE, FLAC, WAV, WavPack, ...), as long as it is 16-bit stereo 44.1 kHz.\n"
    "A track runs from its INDEX 01 to the next track's; audio before the first\n"
    "track (a hidden track) counts only in the image's CRCs.\n"
    "With --log, every CRC and AccurateRip value that an Exact Audio Copy\n"
    "(English) or X Lossless Decoder log states is checked, and for an\n"
    "AccurateRip value that differs the read offset within 2940 frames at which\n"
    "it is found is given. --offset N computes the figures of the audio shifted\n"
    "by N frames (zeros outside it), as a drive reading N frames late would rip it.\n"
    "Exit status 0 when everything the log states matches (without --log: when\n"
    "the audio was read whole), 2 when a value differs or frames of the audio\n"
    "could not be decoded, 1 when the log or the audio cannot be read.\n",
    "apetool checksums album.cue\n"
    "apetool checksums album.cue --log album.log\n"
    "apetool checksums --json 01.flac 02.flac 03.flac\n"};

int RunChecksums(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions common;
  apetool::RipCheckOptions rip;
  std::vector<std::string> operands;
  // A name without dashes makes a positional, and the vector takes any number of them. None at all
  // is left to RequireOperands, so an unknown option is reported first.
  parser->add_option("SHEET|FILE", operands);
  apetool::AddRipCheckOptions(*parser, rip);
  apetool::AddCommonOptions(*parser, common, apetool::kThreads);
  // The test is >= 0 because 0, the status after --help, must end the command too.
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(operands, "SHEET or FILE", kHelp); status >= 0) return status;
  // Has to follow parsing and precede the copy of common.threads below, which would otherwise
  // still be 0 when -j was not given.
  apetool::FinishCommonOptions(common);

  ape::ChecksumOptions options;
  options.operands = operands;
  options.log = rip.log;
  options.offset = rip.offset;
  options.threads = common.threads;
  const ape::ChecksumReport report = ape::RunChecksums(options);
  // Only this status stops the command. With any other the figures are printed, and the status is
  // returned at the end.
  if (report.status == ape::kChecksumsError) {
    std::fprintf(stderr, "apetool checksums: %s\n", report.error.c_str());
    return 1;
  }
  // Notes, damage and log warnings go to standard error, which leaves standard output to the table
  // or the JSON alone.
  for (const std::string& note : report.disc.notes) std::fprintf(stderr, "apetool checksums: note: %s\n", note.c_str());
  for (const std::string& d : report.damage) std::fprintf(stderr, "apetool checksums: %s\n", d.c_str());
  if (report.hasLog) {
    for (const std::string& w : report.log.warnings)
      std::fprintf(stderr, "apetool checksums: %s:%s\n", rip.log.c_str(), w.c_str());
    for (const std::string& n : report.check.notes) std::fprintf(stderr, "apetool checksums: note: %s\n", n.c_str());
  }
  if (rip.json) {
    if (!apetool::PrintJson(ToJson(report))) return 1;
  } else {
    PrintText(report, rip.log);
  }
  // A failed write gives 1 even if every value matched, since the output is then incomplete.
  if (std::fflush(stdout) != 0) return 1;
  return report.status;
}

// Nothing here calls this object; its constructor, run at program start-up, is handed the
// command's name, summary and function.
apetool::CommandRegistrar reg("checksums", "AccurateRip, CTDB and CRC32 figures of a CD rip, checked against its log",
                              RunChecksums);

}  // namespace
