// apetool encode: audio files (WAV, FLAC, AIFF, WavPack and more) into APE files.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ape/codec/ape_decode.h"
#include "ape/codec/console.h"
#include "ape/codec/tag_job.h"
#include "ape/convert/audio_compare.h"
#include "ape/convert/audio_encode.h"
#include "ape/convert/input_judge.h"
#include "ape/convert/input_kind.h"
#include "ape/macdll/ape_compress_api.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/file_batch.h"

namespace {

// Builds APE files from other audio files as one batch. The command line gives a level, tag
// assignments and perhaps a CUE sheet; the last two are merged into a single list of tag items
// before any encoding starts, and each job receives that same list. The batch's callbacks judge an
// input, encode it and compare the result with its source, and RunFileBatch returns the exit
// status. Errors in the tags or the sheet therefore end the command once, ahead of the batch,
// instead of once for each input.
const apetool::CommandHelp kHelp = {
    "encode",
    "apetool encode [OPTIONS] INPUT...\n"
    "apetool encode [OPTIONS] INPUT OUTPUT.ape\n",
    "Compresses audio files into APE files (version 3990) at the given level.\n"
    "Higher levels are slower and on most music smaller, though not always: on\n"
    "some audio a higher level comes out larger. Inputs are WAV, FLAC, AIFF/AIFC,\n"
    "Wave64, RF64/BW64, CAF or WavPack files, told apart by their content. Each\n"
    "INPUT becomes INPUT.ape beside it (its extension replaced), or in the\n"
    "--output-dir folder; -o (or a second operand ending in .ape) names the\n"
    "output of a single input. INPUT may be - for standard input, and OUTPUT -\n"
    "for standard output, which gets the whole file once it is complete (its\n"
    "header holds the frames' seek table, so they wait in a nameless temporary\n"
    "file until then). Everything in a WAV file before and after the samples is\n"
    "kept, so `apetool decode` gives back the same file byte for byte, and so are\n"
    "the WAV chunks a FLAC file keeps (`flac --keep-foreign-metadata`); other\n"
    "formats get a canonical WAV header. Their tags (Vorbis comments, pictures,\n"
    "cue sheets, a WavPack file's APE tag) become the APE file's tag; --tag\n"
    "NAME=VALUE sets an item over them (several for one NAME: one item of several\n"
    "values; an empty VALUE removes the item) and --cuesheet SHEET embeds a CUE\n"
    "sheet as the Cuesheet item. The tag is part of the file when it appears. PCM\n"
    "with 1 or 2 channels of 8, 16 or 24 bits is supported; anything else is\n"
    "refused before anything is written. An existing output is kept unless -f is\n"
    "given, and is replaced only once the new file is complete. With -r a folder\n"
    "INPUT stands for the files in it and its sub-folders with the extensions of\n"
    "the formats read (.wav, .flac, .aiff, .aif, .aifc, .w64, .rf64, .bw64, .caf,\n"
    ".wv), and the tree is mirrored under --output-dir; --skip-existing leaves\n"
    "outputs that exist (a collection run again encodes only what is new) and\n"
    "counts them in the closing summary. Several inputs are encoded in parallel;\n"
    "each file is the same whatever -j. Audio of any length is encoded: APE files\n"
    "past 4 GiB are written with the seek table's 32-bit offsets wrapped, which\n"
    "apetool reads back but other programs may not. Exit status 0, or 1 when any\n"
    "file failed (the others are still encoded).\n",
    "apetool encode --level 3000 album.wav\n"
    "apetool encode -q --output-dir ape/ *.wav *.flac\n"
    "apetool encode -r --skip-existing music/ --output-dir ape/\n"
    "apetool encode --tag 'Artist=Someone' --tag 'Album=Live' --cuesheet album.cue album.wav\n"};

// Returns the exit status. Tag items are gathered in two steps, --tag first and --cuesheet second,
// because the second looks for a clash with what the first produced.
int RunEncode(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> inputs;
  // The default is not passed through the validator below, so it has to be one of the levels
  // listed there.
  int32_t level = 2000;
  parser->add_option("INPUT", inputs);
  parser->add_option("-l,--level", level, "compression level: 1000, 2000 (default), 3000, 4000 or 5000")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // The text is compared as typed, before it is turned into a number, so "02000" is
            // refused although it would parse as 2000. An empty result means the value is
            // accepted; any other text is the error message.
            for (const char* ok : {"1000", "2000", "3000", "4000", "5000"})
              if (text == ok) return "";
            return "invalid level '" + text + "' (1000, 2000, 3000, 4000 or 5000)";
          },
          "N"));
  std::vector<std::string> tagOptions;
  std::string cuesheet;
  // An option bound to a vector would otherwise take the arguments after it as further values: in
  // "--tag Artist=Someone album.wav" the input would be read as a second tag. With extra arguments
  // off, each --tag takes exactly one value and is repeated for more.
  parser->add_option("-T,--tag", tagOptions, "set a tag item of the new files (repeatable)")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  parser->add_option("--cuesheet", cuesheet, "embed a CUE sheet as the Cuesheet item")->type_name("SHEET");
  apetool::AddCommonOptions(*parser, options,
                            apetool::kOutput | apetool::kOutputDir | apetool::kForce | apetool::kThreads |
                                apetool::kKeepTime | apetool::kDeleteInput | apetool::kQuietVerbose |
                                apetool::kRecursive | apetool::kSkipExisting);
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(inputs, "INPUT", kHelp); status >= 0) return status;
  apetool::FinishCommonOptions(options);
  // Takes a closing OUTPUT.ape out of the inputs, so the count tested for --cuesheet below covers
  // inputs only.
  if (const std::string error = apetool::TakeOutputOperand(&inputs, &options, {".ape"}); !error.empty())
    return apetool::UsageError(kHelp, error);

  std::vector<std::pair<std::string, std::string>> assignments;
  for (const std::string& text : tagOptions) {
    // Converted before the split, so that both name and value are UTF-8. The error message below
    // quotes the argument as it was typed.
    const std::string utf8 = ape::CommandLineTextToUtf8(text.c_str());
    // The first equals sign separates, so a value may contain more of them: "Comment=a=b" gives
    // the name "Comment" and the value "a=b". "Artist=" gives an empty value, which is passed on
    // and not refused here.
    const size_t equals = utf8.find('=');
    if (equals == std::string::npos) return apetool::UsageError(kHelp, "--tag needs NAME=VALUE, not '" + text + "'");
    assignments.emplace_back(utf8.substr(0, equals), utf8.substr(equals + 1));
  }
  ape::TagItems tags;
  {
    std::vector<std::pair<std::string, std::string>> items;
    // Gets all assignments in one call, since several for one NAME form a single item and cannot
    // be judged one by one. Their command line order is kept in the list.
    if (const std::string problem = ape::TextItemsFromAssignments(assignments, &items); !problem.empty())
      return apetool::UsageError(kHelp, problem);
    // The third member of the item is 0 here and for the Cuesheet item below, so both kinds are
    // stored alike.
    for (auto& [name, value] : items) tags.push_back({name, value, 0});
  }
  if (!cuesheet.empty()) {
    // Counted after the output operand was taken out, so "album.wav album.ape" is one input and
    // passes.
    if (inputs.size() > 1) return apetool::UsageError(kHelp, "--cuesheet with several inputs: a sheet describes one file");
    // FindTagItem gives an index, so 0 is a hit as well; a plain truth test would miss a Cuesheet
    // item in first place.
    if (ape::FindTagItem(tags, "Cuesheet") >= 0)
      return apetool::UsageError(kHelp, "--cuesheet and --tag Cuesheet=... both given");
    std::string text, error;
    // The sheet is read once, here. A failure is an error of the file and not of the command's
    // usage, so it prints a plain message and returns 1 without UsageError.
    if (!ape::ReadCueSheetItem(cuesheet, &text, &error)) {
      std::fprintf(stderr, "apetool encode: %s\n", error.c_str());
      return 1;
    }
    tags.push_back({"Cuesheet", text, 0});
  }

  apetool::FileBatch batch;
  batch.help = &kHelp;
  batch.options = &options;
  batch.extension = ".ape";
  batch.verb = "encoding";
  batch.doneVerb = "encoded";
  // The extensions come from the library instead of a list kept here, so a format added there
  // needs no change in this assignment. The list written out in the help text does need one.
  batch.extensions = ape::EncodableExtensions();
  batch.judgeInput = [](const std::string& input) { return ape::JudgeInput(input, ape::InputRole::AudioFile); };
  batch.showRatio = true;
  // level is captured by value, options and tags by reference. Jobs may run side by side, so the
  // shared tags must not change once the batch has started; the callback only reads them.
  batch.run = [level, &options, &tags](const ape::BatchEntry& entry, int32_t threads,
                                       const ape::ProgressFn& progress) {
    // Built anew for each entry, as threads and progress belong to the single job while level,
    // tags and force are common to all.
    ape::AudioEncodeOptions encode;
    encode.compressionLevel = level;
    encode.tags = tags;
    encode.threads = threads;
    encode.force = options.force;
    encode.progress = progress;
    return ape::EncodeAudioFile(entry.input.c_str(), entry.output.c_str(), ape::LinkedCompressApi(), encode);
  };
  // The output comes first and the input second, the reverse of the order in the encode call. The
  // check reads both files again, so the input still has to be there when it runs.
  batch.verify = [](const ape::BatchEntry& entry, int32_t threads) {
    return ape::CompareApeWithInput(entry.output.c_str(), entry.input.c_str(), threads);
  };
  return apetool::RunFileBatch(batch, inputs);
}

// Runs in static initialization and hands over RunEncode together with the command's name and its
// one-line summary.
apetool::CommandRegistrar reg("encode", "compress WAV, FLAC, AIFF, WavPack and other audio files into APE files", RunEncode);

}  // namespace
