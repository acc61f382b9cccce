// apetool mux: writes WAV files as APE through the plug-in module's "ape"
// output format, as the media player's "save as" does.
#include <string>
#include <vector>

#include "ape/convert/input_judge.h"
#include "player/player.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/file_batch.h"

namespace {

// Checks the whole command line first, then describes the work in a FileBatch and leaves the walk
// over the inputs to RunFileBatch. The batch points to kHelp and to RunMux's local options, and
// carries two callbacks: one judges an input, the other hands one input and output pair to the
// player's muxer and turns the outcome into a JobResult. The plug-in module is loaded before the
// batch starts, and a failure there ends the command with status 1.
const apetool::CommandHelp kHelp = {
    "mux",
    "apetool mux [OPTIONS] INPUT.wav...\n"
    "apetool mux [OPTIONS] INPUT.wav OUTPUT.ape\n",
    "Writes 16-bit PCM WAV files as APE files through the plug-in module's\n"
    "\"ape\" output format and the encoder library it loads (libMACDll), as the\n"
    "media player does when it saves a stream: compression level 3000 (the\n"
    "output format's fixed level), frames of 1024 blocks handed over one by\n"
    "one. Each INPUT.wav becomes INPUT.ape beside it, or in --output-dir; -o\n"
    "(or a second operand ending in .ape) names the output of a single input.\n"
    "An existing output is kept unless -f is given. A failing step prints one\n"
    "line naming the step and its reason. Exit status 0, or 1 when any failed.\n",
    "apetool mux song.wav\n"};

int RunMux(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> inputs;
  parser->add_option("INPUT", inputs);
  apetool::AddCommonOptions(*parser, options,
                            apetool::kOutput | apetool::kOutputDir | apetool::kForce | apetool::kKeepTime |
                                apetool::kQuietVerbose);
  // A negative value means go on; zero or more is an exit status to return at once, so 0 ends the
  // command too.
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(inputs, "INPUT", kHelp); status >= 0) return status;
  apetool::FinishCommonOptions(options);
  // Stays below FinishCommonOptions, so that nothing done there can replace the value.
  options.threads = 1;  // the player writes one stream at a time
  if (const std::string error = apetool::TakeOutputOperand(&inputs, &options, {".ape"}); !error.empty())
    return apetool::UsageError(kHelp, error);
  if (options.output == "-")
    return apetool::UsageError(
        kHelp, "the player's output format writes files: name OUTPUT.ape (apetool encode -o - writes to standard output)");
  std::string error;
  // Loaded only after the option checks, so a usage error is reported without touching the module.
  if (player::LoadPluginModule(player::DefaultPluginPath(), &error) != 0) {
    std::fprintf(stderr, "apetool mux: %s\n", error.c_str());
    return 1;
  }
  apetool::FileBatch batch;
  batch.help = &kHelp;
  batch.options = &options;
  batch.extension = ".ape";
  batch.verb = "writing";
  batch.needsSeek = true;
  batch.judgeInput = [](const std::string& input) { return ape::JudgeInput(input, ape::InputRole::WavFile); };
  batch.showRatio = true;
  // Holds options by reference, which works because RunFileBatch returns before RunMux's locals go
  // away.
  batch.run = [&options](const ape::BatchEntry& entry, int32_t, const ape::ProgressFn&) {
    ape::JobResult result;
    std::string why;
    player::MuxOptions mux;
    mux.force = options.force;
    // Zero means success and leaves result at its default status.
    if (player::MuxWavFile(entry.input.c_str(), entry.output.c_str(), mux, &why) != 0) {
      result.status = ape::kJobError;
      result.message = why;  // names the file it is about
    }
    return result;
  };
  return apetool::RunFileBatch(batch, inputs);
}

apetool::CommandRegistrar reg("mux", "write 16-bit WAV files as APE through the plug-in module", RunMux);

}  // namespace
