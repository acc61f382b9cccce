#pragma once
// What a named input is, told by its first bytes before anything else about
// a job is judged, so that a command given the wrong kind of file says so
// instead of tripping over a consequence (an output that would be the input
// itself, a "sheet" larger than any sheet).
#include <string>

namespace ape {

// What a command takes.
enum class InputRole {
  ApeFile,    // decode, verify, info: an APE file
  CueSheet,   // cue, split and 'SHEET|N': a CUE sheet, or an APE file holding one
  AudioFile,  // encode: any format it reads except APE
  WavFile,    // mux: a WAV file
};

// "" when `path` may be what the role takes, or when its first bytes cannot
// tell (a stream, which is read only once, or a file that cannot be opened:
// the job then says why); else one line naming the path:
// "album.wav: not an APE file (it is a WAV file)".
std::string JudgeInput(const std::string& path, InputRole role);

}  // namespace ape
