#pragma once
// What the player hands the framework before using it: its rule for where
// the file name of an address ends (cue::ParseTrackAddress, so a name may
// hold "|") and its writer of files (the output layer, so that a byte
// stream's output takes its name's place only when complete).
namespace player {

// Idempotent; every entry point of the player calls it first.
void SetUpFramework();

}  // namespace player
