#pragma once
// Command-line inputs that name CUE tracks rather than whole files.
#include <string>

namespace ape {

// True when an input names a CUE sheet ("SHEET.cue" or "SHEET.cue|N", the
// extension in any case) or a track of one ("album.ape|N": the sheet in the
// APE file's tag) rather than a whole APE file. Addresses are split by
// cue::ParseTrackAddress.
bool IsCueAddress(const char* input);

// Why a command line's input is not a usable address, as one line naming
// it: the text after its last "|" is no track number ("abc", "1x", "",
// "-1", past 2^31 - 1) and the whole text names no existing file. "" when
// the input is fine ("|0", like no "|N", is the whole file).
std::string TrackAddressProblem(const std::string& input);

}  // namespace ape
