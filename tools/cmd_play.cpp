// apetool play: plays addresses through the plug-in module and the
// framework, as the media player does.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ape/codec/batch.h"
#include "ape/codec/cue_address.h"
#include "player/player.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/position_option.h"

namespace {

// Turns each address into a PlayOptions, has the player run it, and reports the PlaySummary that
// comes back. Addresses are played one after another in the order given, all with the same seek
// position and output settings. Option and address checks come first, then the module load, then
// the loop. One status variable gathers the outcome: failures and damage are merged into it, while
// an address that plays without either leaves it alone.
const apetool::CommandHelp kHelp = {
    "play",
    "apetool play [OPTIONS] ADDRESS...\n",
    "Plays each ADDRESS through the plug-in module and the framework, as the\n"
    "media player does. ADDRESS is a file name, or SHEET.cue|N for track N of a\n"
    "CUE sheet. Without -o the audio is decoded and discarded; -o writes the PCM\n"
    "of a single ADDRESS as a WAV file (- for standard output, where the WAV\n"
    "header's sizes are left open, 0xFFFFFFFF, as streaming writers leave them:\n"
    "readers take the audio up to the end of the stream). An existing output is\n"
    "kept unless -f is given. --seek starts at a position exact to the block (one\n"
    "at or past the end is refused). A summary line per ADDRESS (format,\n"
    "channels, rate, bits, blocks and packets played) goes to standard error\n"
    "unless -q. Damage the input reports while playing goes on (frames played as\n"
    "silence, with their times; a file cut short; a stored WAV header that\n"
    "disagrees) is listed on standard error. Exit status 0; 2 when an address\n"
    "played with damage; 1 when any address failed.\n",
    "apetool play album.ape\n"
    "apetool play 'album.cue|3' --seek 30 -o track3.wav\n"};

int RunPlay(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> addresses;
  std::optional<ape::Position> seek;
  parser->add_option("ADDRESS", addresses);
  apetool::AddPositionOption(*parser, "--seek", seek, {true, false, false},
                             "start at POS: seconds (90.5) or [hh:]mm:ss[.frac]");
  apetool::AddCommonOptions(*parser, options, apetool::kOutput | apetool::kForce | apetool::kQuietVerbose);
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(addresses, "ADDRESS", kHelp); status >= 0) return status;
  apetool::FinishCommonOptions(options);
  // Each address would be written to the same output, so -o is refused unless there is exactly
  // one.
  if (!options.output.empty() && addresses.size() != 1)
    return apetool::UsageError(kHelp, "-o names the output of a single address");
  // Checks the whole list before anything plays, so a malformed last address stops the command
  // before the first one is heard.
  for (const std::string& address : addresses) {
    if (const std::string problem = ape::TrackAddressProblem(address); !problem.empty())
      return apetool::UsageError(kHelp, problem);
  }

  std::string error;
  if (player::LoadPluginModule(player::DefaultPluginPath(), &error) != 0) {
    std::fprintf(stderr, "apetool play: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  for (const std::string& address : addresses) {
    // Built anew for each address. The address and output fields point into strings that outlive
    // the PlayAddress call, and output keeps its default when -o is absent.
    player::PlayOptions play;
    play.address = address.c_str();
    if (!options.output.empty()) play.output = options.output.c_str();
    play.force = options.force;
    play.seek = seek.has_value();
    // Joins the whole seconds and the fraction: 90 s and 500000000 ns give 90.5.
    if (seek) play.seekSeconds = double(seek->seconds) + double(seek->nanoseconds) / 1e9;
    player::PlaySummary summary;
    if (player::PlayAddress(play, &summary, &error) != 0) {
      std::fprintf(stderr, "apetool play: %s\n", error.c_str());
      // Merged rather than returned, so the remaining addresses are still played and the failure
      // still shows in the exit status.
      status = ape::WorstStatus(status, 1);
      continue;
    }
    // Damage the input found while playing went on: frames played as
    // silence, a file cut short, a stored header that disagrees.
    for (const std::string& problem : summary.problems) {
      std::fprintf(stderr, "apetool play: %s: %s\n", address.c_str(), problem.c_str());
    }
    // Playing with damage counts as 2, a failed address as 1; WorstStatus decides which of the two
    // stands when both occur.
    if (!summary.problems.empty()) status = ape::WorstStatus(status, 2);
    if (!options.quiet) {
      // Reported on standard error as every command reports, so that the
      // audio of "-o -" stays alone on standard output.
      std::string where = address;
      if (!options.output.empty())
        where += " -> " + (options.output == "-" ? std::string("standard output") : options.output);
      // The length is converted to double before the division, so fractions survive: 441000 blocks
      // at 44100 Hz print as 10.000 s. A rate of zero prints 0.000 instead of dividing by it.
      std::fprintf(stderr,
                   "apetool play: %s: %s, %d channels, %d Hz, %d bits, %lld blocks in %lld packets, %.3f s\n",
                   where.c_str(), summary.format.c_str(), summary.channels, summary.sampleRate,
                   summary.bitsPerSample, static_cast<long long>(summary.blocks),
                   static_cast<long long>(summary.packets),
                   summary.sampleRate > 0 ? double(summary.blocks) / summary.sampleRate : 0.0);
    }
  }
  // Buffered output may fail only when it is flushed, so a failed flush gives 1 whatever the
  // addresses returned.
  return std::fflush(stdout) == 0 ? status : 1;
}

apetool::CommandRegistrar reg("play", "play files or CUE tracks through the plug-in module", RunPlay);

}  // namespace
