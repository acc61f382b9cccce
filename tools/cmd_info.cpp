// apetool info: what APE files' headers and tags say.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ape/codec/batch.h"
#include "ape/codec/console.h"
#include "ape/codec/file_report.h"
#include "ape/container/file_io.h"
#include "ape/codec/input_source.h"
#include "ape/codec/job_result.h"
#include "ape/container/block_time.h"
#include "ape/convert/tag_items.h"
#include "ape/gain/replaygain_items.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/json_output.h"

namespace {

// Reads each file's headers and tag into an ApeFileReport and shows it as text or JSON. RunInfo
// handles the files one after another: it opens an input, takes a reader from it and has the
// report filled, then passes it to PrintText at once or adds Json's object to an array printed
// after the last file. Both forms draw on the same helpers for lengths and ReplayGain values, so
// they agree on these. A file that cannot be read costs its own report and changes the exit
// status, but the loop goes on.
const apetool::CommandHelp kHelp = {
    "info",
    "apetool info [OPTIONS] FILE...\n",
    "Prints what each APE file holds: version, compression level, format\n"
    "flags, channels, sample rate, bits per sample, block align, frames and\n"
    "blocks, length, bitrates, the sizes of the equivalent WAV file, the bytes\n"
    "before the APE data, the seek table, and the tag (none, ID3v1, APE 1000 or\n"
    "APE 2000) with its fields as text and the ReplayGain values they hold.\n"
    "With --json the same as one JSON object\n"
    "(an array of them for several files). Exit status 0, or 1 when a FILE\n"
    "cannot be opened or is not a readable APE file (the others are still shown).\n",
    "apetool info album.ape\n"
    "apetool info --json *.ape\n"};

// Hours are not wrapped and the other parts are: 3723004 ms is 1 hour, 62 % 60 = 2 minutes, 3723 %
// 60 = 3 seconds and 4 ms, giving "1:02:03.004". A negative length is set to 0 first, since %
// would otherwise yield negative parts.
std::string LengthText(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d.%03d", static_cast<long long>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  return text;
}

// No names give an empty string, which PrintText uses to leave out the brackets after the flags.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The ReplayGain values of the tag's text fields.
ape::ReplayGainValues ReplayGain(const ape::ApeFileReport& r) {
  // ReadReplayGain asks for items by name through this callback. The first text field that matches
  // wins, and nullopt says the tag has none.
  return ape::ReadReplayGain([&r](const char* name) -> std::optional<std::string> {
    for (const ape::TagFieldText& f : r.fields) {
      // A binary field is skipped even if its name matches, and the search goes on. Names go
      // through SameTagName because the spelling in a tag can differ from the one asked for.
      if (!f.binary && ape::SameTagName(f.name, name)) return f.value;
    }
    return std::nullopt;
  });
}

// "track -6.54 dB, peak 0.987654; album ...", the values as read.
std::string ReplayGainText(const ape::ReplayGainValues& v) {
  // Either value may be missing. Both give "track -6.54 dB, peak 0.987654", a peak alone gives
  // "track peak 0.987654", and neither gives an empty string.
  auto part = [](const char* kind, const std::optional<double>& gain, const std::optional<double>& peak) {
    std::string out;
    if (gain) out = std::string(kind) + " " + ape::FormatGain(*gain);
    // Relies on the gain having been added first: an empty out means the kind has not been named
    // yet and must be written before the peak.
    if (peak) out += (out.empty() ? std::string(kind) + " peak " : ", peak ") + ape::FormatPeak(*peak);
    return out;
  };
  const std::string track = part("track", v.trackGain, v.trackPeak), album = part("album", v.albumGain, v.albumPeak);
  // The separator appears only between two parts that both have text, so a tag with album values
  // alone does not begin with "; ".
  return track + (!track.empty() && !album.empty() ? "; " : "") + album;
}

// The labels are padded by hand so that the values start in the same column; a new line has to
// keep to that width.
void PrintText(const ape::ApeFileReport& r) {
  const std::string levelName = ape::LevelName(r.level);
  std::printf("file:                  %s\n", r.file.c_str());
  std::printf("version:               %d\n", r.version);
  // The bracketed name is a temporary string. It lives until the end of the whole printf
  // statement, so its c_str() is valid there, but it could not be stored in a pointer and used on
  // a later line.
  std::printf("compression level:     %d%s\n", r.level, levelName.empty() ? "" : (" (" + levelName + ")").c_str());
  const std::string flags = Joined(ape::FlagNames(r.flags));
  std::printf("format flags:          0x%04x%s\n", static_cast<unsigned>(r.flags),
              flags.empty() ? "" : (" (" + flags + ")").c_str());
  std::printf("channels:              %d\n", r.channels);
  std::printf("sample rate:           %d Hz\n", r.sampleRate);
  std::printf("bits per sample:       %d\n", r.bits);
  std::printf("bytes per sample:      %d\n", r.bytesPerSample);
  std::printf("block align:           %d bytes\n", r.blockAlign);
  std::printf("blocks per frame:      %d\n", r.blocksPerFrame);
  std::printf("final frame blocks:    %d\n", r.finalFrameBlocks);
  std::printf("total frames:          %d\n", r.totalFrames);
  std::printf("total blocks:          %lld\n", static_cast<long long>(r.totalBlocks));
  std::printf("length:                %s (%lld ms)\n", LengthText(r.lengthMs).c_str(), static_cast<long long>(r.lengthMs));
  std::printf("average bitrate:       %d kbit/s\n", r.averageBitrate);
  std::printf("decompressed bitrate:  %d kbit/s\n", r.decompressedBitrate);
  std::printf("WAV header bytes:      %lld\n", static_cast<long long>(r.wavHeaderBytes));
  std::printf("WAV data bytes:        %lld\n", static_cast<long long>(r.wavDataBytes));
  std::printf("WAV terminating bytes: %lld\n", static_cast<long long>(r.wavTerminatingBytes));
  std::printf("WAV total bytes:       %lld\n", static_cast<long long>(r.wavTotalBytes));
  std::printf("APE total bytes:       %lld\n", static_cast<long long>(r.apeTotalBytes));
  std::printf("junk header bytes:     %d\n", r.junkHeaderBytes);
  std::printf("seek table elements:   %d\n", r.seekTableElements);
  // The line is left open, as the size and field count follow only when the tag has bytes; the
  // newline is printed separately after that.
  std::printf("tag:                   %s", r.tagKind.c_str());
  if (r.tagBytes > 0) std::printf(" (%lld bytes, %zu fields)", static_cast<long long>(r.tagBytes), r.fields.size());
  std::printf("\n");
  for (const ape::TagFieldText& f : r.fields) {
    std::printf("  %s: %s%s\n", f.name.c_str(), f.value.c_str(), f.readOnly ? " [read-only]" : "");
  }
  if (const ape::ReplayGainValues gain = ReplayGain(r); gain.Any())
    std::printf("replay gain:           %s\n", ReplayGainText(gain).c_str());
  // What a file cut short lacks, after what its header says.
  for (const std::string& problem : r.problems) {
    // A problem's text carries its own label, split off at the first ": " so it can be set like
    // the other lines. The pad of 22 plus a space matches the column of the fixed labels, and the
    // + 2 steps over the colon and space.
    const size_t colon = problem.find(": ");
    std::printf("%-22s %s\n", (problem.substr(0, colon) + ":").c_str(),
                colon == std::string::npos ? problem.c_str() : problem.c_str() + colon + 2);
  }
}

// Carries the same facts as PrintText, with numbers left as numbers. Values that do not exist
// become null instead of being left out, so each report has the same top-level keys.
nlohmann::json Json(const ape::ApeFileReport& r) {
  nlohmann::json fields = nlohmann::json::array();
  for (const ape::TagFieldText& f : r.fields) {
    // Each inner pair begins with a string, which makes the JSON library build an object from the
    // list and not an array of arrays.
    fields.push_back(
        {{"name", f.name}, {"value", f.value}, {"binary", f.binary}, {"readOnly", f.readOnly}, {"size", f.size}});
  }
  const std::string levelName = ape::LevelName(r.level);
  nlohmann::json out = nlohmann::json::object();
  out["file"] = r.file;
  out["version"] = r.version;
  out["compressionLevel"] = r.level;
  out["compressionLevelName"] = levelName.empty() ? nlohmann::json() : nlohmann::json(levelName);
  out["formatFlags"] = r.flags;
  out["formatFlagNames"] = ape::FlagNames(r.flags);
  out["channels"] = r.channels;
  out["sampleRate"] = r.sampleRate;
  out["bitsPerSample"] = r.bits;
  out["bytesPerSample"] = r.bytesPerSample;
  out["blockAlign"] = r.blockAlign;
  out["blocksPerFrame"] = r.blocksPerFrame;
  out["finalFrameBlocks"] = r.finalFrameBlocks;
  out["totalFrames"] = r.totalFrames;
  out["totalBlocks"] = r.totalBlocks;
  out["lengthMs"] = r.lengthMs;
  out["length"] = LengthText(r.lengthMs);
  out["averageBitrate"] = r.averageBitrate;
  out["decompressedBitrate"] = r.decompressedBitrate;
  out["wavHeaderBytes"] = r.wavHeaderBytes;
  out["wavDataBytes"] = r.wavDataBytes;
  out["wavTerminatingBytes"] = r.wavTerminatingBytes;
  out["wavTotalBytes"] = r.wavTotalBytes;
  out["apeTotalBytes"] = r.apeTotalBytes;
  out["junkHeaderBytes"] = r.junkHeaderBytes;
  out["seekTableElements"] = r.seekTableElements;
  out["tag"] = {{"kind", r.tagKind}, {"bytes", r.tagBytes}, {"fields", fields}};
  const ape::ReplayGainValues gain = ReplayGain(r);
  // Keeps a missing value apart from a gain of 0: nullopt becomes null, while 0.0 stays a number.
  auto value = [](const std::optional<double>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
  // The whole object is null when the tag has none of the values; otherwise all four keys are
  // present and single ones may be null.
  out["replayGain"] = gain.Any() ? nlohmann::json{{"trackGain", value(gain.trackGain)},
                                                  {"trackPeak", value(gain.trackPeak)},
                                                  {"albumGain", value(gain.albumGain)},
                                                  {"albumPeak", value(gain.albumPeak)}}
                                 : nlohmann::json();
  // As apetool verify --json gives it.
  if (r.missingBytes > 0) {
    nlohmann::json cut = {{"missingBytes", r.missingBytes}};
    // Bytes can be missing without a known lost frame, so the frame details are added only when
    // the index is not negative; 0 means the loss starts with the first frame.
    if (r.firstLostFrame >= 0) {
      cut["firstLostFrame"] = r.firstLostFrame;
      cut["lostFrom"] = ape::FormatBlockTime(r.lostFromBlock, r.sampleRate);
      // Counts from the first lost block to the end: of 1000000 blocks with the loss starting at
      // 737280, 262720 are gone.
      cut["lostBlocks"] = r.totalBlocks - r.lostFromBlock;
    }
    out["truncated"] = cut;
  } else {
    out["truncated"] = nullptr;
  }
  out["problems"] = r.problems;
  return out;
}

// Takes no common options and no output operand, so each operand is a file to show.
int RunInfo(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  std::vector<std::string> files;
  bool json = false;
  parser->add_option("FILE", files);
  parser->add_flag("--json", json, "print the report as JSON");
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(files, "FILE", kHelp); status >= 0) return status;

  int status = 0;
  // Reports are collected and not printed one by one, because the output must be one JSON value
  // and is an array when several files are named.
  nlohmann::json reports = nlohmann::json::array();
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    ape::ApeFileReport report;
    std::string error;
    // Standard input ("-") and other streams are read to their end first.
    std::unique_ptr<ape::InputSource> input = ape::InputSource::Open(file, &error);
    // The reader is declared after its source and so is destroyed before it. If either step gives
    // null it has to leave a text in error, as the code below tests only error before it uses
    // input again.
    std::unique_ptr<ape::FileIo> io = input != nullptr ? input->NewReader(&error) : nullptr;
    if (io != nullptr) {
      error = ape::ReadFileReport(io.get(), input->Name(), &report);
      // Only errors from reading the report get the name put in front; those from opening are
      // printed as they came.
      if (!error.empty()) error = input->Name() + ": " + error;
    }
    if (!error.empty()) {
      std::fprintf(stderr, "apetool info: %s\n", error.c_str());
      status = 1;
      continue;
    }
    // A file cut short is shown with what it lacks and counts as damaged.
    for (const std::string& problem : report.problems)
      std::fprintf(stderr, "apetool info: %s: %s\n", input->Name().c_str(), problem.c_str());
    if (!report.problems.empty()) status = ape::WorstStatus(status, ape::kJobFramesFailed);
    if (json) {
      reports.push_back(Json(report));
    } else {
      if (i > 0) std::printf("\n");
      PrintText(report);
    }
  }
  // The form depends on how many files were named, not on how many could be read: one file gives a
  // bare object, while two with one unreadable still give an array, of one element. With no report
  // at all nothing is printed.
  if (json && !reports.empty() && !apetool::PrintJson(files.size() == 1 ? reports[0] : reports)) return 1;
  // The flush brings out write errors held back by buffering, and such a failure replaces the
  // status gathered so far.
  return std::fflush(stdout) == 0 ? status : 1;
}

// Makes RunInfo known under "info" during static initialization, as nothing in this file calls it
// directly.
apetool::CommandRegistrar reg("info", "show what APE files' headers and tags hold", RunInfo);

}  // namespace
