// apetool decode: APE files (or CUE tracks) back into WAV files.
#include <string>
#include <vector>

#include "ape/album/track_decode.h"
#include "ape/codec/ape_decode.h"
#include "ape/codec/batch.h"
#include "ape/convert/flac_decode.h"
#include "ape/convert/input_judge.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/file_batch.h"
#include "tools/position_option.h"

namespace {

// Turns decode's command line into one batch job: options and operands are parsed, combinations
// that cannot work are refused, and a FileBatch is filled with callbacks that judge, decode and
// verify a single entry. RunFileBatch then gets the batch and the inputs, and what it returns is
// the exit status. The refusals made here all come before that call, so one bad argument among
// many inputs stops the command before decoding starts. The decode callback picks one of three
// library calls by the kind of input and the output format.
const apetool::CommandHelp kHelp = {
    "decode",
    "apetool decode [OPTIONS] INPUT.ape...\n"
    "apetool decode [OPTIONS] INPUT.ape OUTPUT.wav|OUTPUT.flac\n"
    "apetool decode [OPTIONS] 'SHEET.cue|N'...\n",
    "Restores the WAV file an APE file was made from, byte for byte: its WAV\n"
    "header (or a canonical one when none was stored: RF64 when the audio is too\n"
    "large for a RIFF file, past 4 GiB), the samples and any trailing data; RF64\n"
    "and Wave64 files come back as such. Each INPUT.ape becomes INPUT.wav beside\n"
    "it, or in the --output-dir folder; -o (or a second operand ending in .wav)\n"
    "names the output of a single input, - for standard output. INPUT may be -\n"
    "for standard input; with -r a folder stands for the APE files in it and its\n"
    "sub-folders, the tree mirrored under --output-dir (--skip-existing leaves\n"
    "outputs that exist, counted in the closing summary). With a CUE sheet,\n"
    "writes track N of the sheet's audio (N = 0 or no '|N': the whole file) with\n"
    "a canonical WAV header for the track (or as FLAC tagged from the sheet); its\n"
    "default name is SHEET-NN.wav. The sheet's audio may be an APE file or an\n"
    "image in another format (WAV, FLAC, WavPack, AIFF, ...). An existing output\n"
    "is kept unless -f is given, and is replaced only once the new file is\n"
    "complete. Frames that fail their check are written as silence and listed on\n"
    "standard error. --format flac (or an output name ending in .flac) writes\n"
    "FLAC instead, at libFLAC's default level with the MD5 signature of the\n"
    "samples set, the APE tag becoming Vorbis comments, pictures and the cue\n"
    "sheet, and the WAV file's chunks besides its samples (bext, LIST, chunks\n"
    "after the samples) kept as `flac --keep-foreign-metadata` keeps them, so\n"
    "that the FLAC file gives back the WAV file byte for byte; default names then\n"
    "end in .flac. --skip and --until decode a part (POS: samples, or\n"
    "[hh:]mm:ss[.frac]; --until -POS counts from the end, +POS from --skip),\n"
    "exact to the block, as a file of its own (a WAV file with a canonical\n"
    "header, RF64 past 4 GiB); for a CUE track they count from the track's start\n"
    "and end. Exit status 0; 2 when the file is damaged (frames failed their\n"
    "check, it is cut short, its stored WAV header disagrees with its APE\n"
    "header); 1 on any other error (the worst over all inputs; each input is\n"
    "decoded whatever the others do).\n",
    "apetool decode album.ape\n"
    "apetool decode album.ape - | aplay\n"
    "apetool decode --format flac --output-dir flac/ *.ape\n"
    "apetool decode --skip 1:30 --until +0:20 album.ape -o excerpt.wav\n"};

// Returns the exit status. The steps depend on their order: the operands exist only after parsing,
// and the output name has to be settled before the format can be derived from it.
int RunDecode(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> inputs;
  std::string format;
  parser->add_option("INPUT", inputs);
  parser->add_option("--format", format, "the output format: wav (default) or flac (default for a .flac output)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"wav", "flac"}));
  // Holds the range asked for, shared by all inputs. The callback below copies it and adds the
  // settings of the single job.
  ape::DecodeOptions part;
  apetool::AddPositionOption(*parser, "--skip", part.skip, {false, true, false},
                             "start at POS (samples or [hh:]mm:ss[.frac]; -POS: from the end)");
  // The flag lists of the two options differ only in the last value, and only this option's help
  // offers the +POS form, which counts from --skip.
  apetool::AddPositionOption(*parser, "--until", part.until, {false, true, true},
                             "stop at POS (-POS: from the end, +POS: after --skip)");
  apetool::AddCommonOptions(*parser, options,
                            apetool::kOutput | apetool::kOutputDir | apetool::kForce | apetool::kThreads |
                                apetool::kKeepTime | apetool::kDeleteInput | apetool::kQuietVerbose |
                                apetool::kRecursive | apetool::kSkipExisting);
  // Here and in the next check a status of 0 or more ends the command with that exit status; a
  // negative one means go on.
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(inputs, "INPUT", kHelp); status >= 0) return status;
  apetool::FinishCommonOptions(options);
  // Has to run before the checks on the inputs below: with "a.ape b.wav" the second operand names
  // the output and must not be judged or decoded as an input.
  if (const std::string error = apetool::TakeOutputOperand(&inputs, &options, {".wav", ".flac"}); !error.empty())
    return apetool::UsageError(kHelp, error);
  // One bound is enough to make the output a part of the audio: --skip alone already leaves out
  // the beginning.
  const bool partial = part.skip || part.until;
  if (partial && options.deleteInput)
    return apetool::UsageError(kHelp, "--delete-input with --skip or --until would lose the rest of the audio");
  // The whole list is checked before the batch is built, so a malformed address in the last input
  // is reported before the first input is decoded.
  for (const std::string& input : inputs) {
    if (const std::string problem = ape::TrackAddressProblem(input); !problem.empty())
      return apetool::UsageError(kHelp, problem);
    // Several tracks can come from one sheet and its audio, so deleting the source after one track
    // would take it from the others.
    if (options.deleteInput && ape::IsCueAddress(input.c_str()))
      return apetool::UsageError(kHelp, "--delete-input does not delete CUE sheets or their audio");
  }

  apetool::FileBatch batch;
  batch.help = &kHelp;
  // The batch keeps pointers to kHelp and options, not copies, so options must stay alive and in
  // place until RunFileBatch returns.
  batch.options = &options;
  // An explicit --format wins over the output's name: -o x.flac alone gives flac, while --format
  // wav -o x.flac stays wav. From here on format is never empty, which the extension and the
  // callback rely on.
  if (format.empty()) format = ape::HasExtension(options.output, ".flac") ? "flac" : "wav";
  // Asked once the format is final, so that it also covers FLAC chosen through the output's name
  // and not only through --format.
  if (format == "flac" && !ape::CanWriteFlac())
    return apetool::UsageError(kHelp, "FLAC output is not available in this build of apetool (built without libFLAC)");
  batch.extension = "." + format;
  // A CUE address may end in a track number, as in "SHEET.cue|3", so it goes through InputFileOf
  // before it is judged as a sheet. Any other input is judged as an APE file under its own name.
  batch.judgeInput = [](const std::string& input) {
    return ape::IsCueAddress(input.c_str()) ? ape::JudgeInput(apetool::InputFileOf(input), ape::InputRole::CueSheet)
                                            : ape::JudgeInput(input, ape::InputRole::ApeFile);
  };
  batch.verb = "decoding";
  batch.doneVerb = "decoded";
  batch.extensions = {".ape"};
  // The captures are references to locals of RunDecode, valid because the batch is run before this
  // function returns. The callback only reads them, so they stay the same for each entry.
  batch.run = [&format, &options, &part](const ape::BatchEntry& entry, int32_t threads,
                                         const ape::ProgressFn& progress) {
    // A fresh copy for each entry: threads is given per call, and writing it into the shared part
    // would let one job change the settings of another.
    ape::DecodeOptions decode = part;
    decode.threads = threads;
    decode.force = options.force;
    // Tested before the format because DecodeAlbumTrack takes the format as an argument and serves
    // both. With the FLAC test first, a CUE address would reach DecodeToFlac, which is the path
    // for APE inputs.
    if (ape::IsCueAddress(entry.input.c_str()))
      return ape::DecodeAlbumTrack(entry.input.c_str(), entry.output.c_str(),
                                   format == "flac" ? ape::TrackFormat::Flac : ape::TrackFormat::Wav, decode, progress);
    if (format == "flac") return ape::DecodeToFlac(entry.input.c_str(), entry.output.c_str(), decode, progress);
    return ape::DecodeApeFile(entry.input.c_str(), entry.output.c_str(), decode, progress);
  };
  // Every frame was checked against its CRC while it was decoded: a clean
  // result is the verification.
  batch.verify = [](const ape::BatchEntry&, int32_t) { return ape::JobResult{}; };
  return apetool::RunFileBatch(batch, inputs);
}

// Constructed during static initialization, before main runs; nothing else in this file refers to
// RunDecode.
apetool::CommandRegistrar reg("decode", "restore the WAV files APE files were made from", RunDecode);

}  // namespace
