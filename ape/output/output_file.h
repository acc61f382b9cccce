#pragma once
// The one way this system writes a file. Every output (the encoder's APE
// files, decoded WAV files, the player's WAV files, the framework's byte
// streams) goes through OpenOutput, so that nothing the user had is lost:
//
// - The target's kind decides how it is written, after symbolic links are
//   followed (the link stays a link and ends up pointing at the new
//   content; a dangling link gets its target created):
//   - missing or a regular file: a temporary file in the same folder takes
//     the target's place only on Commit, keeping the replaced file's mode;
//     until then the target is untouched, and Discard leaves it as it was;
//   - a device, FIFO or socket: opened and written in place, never
//     unlinked, renamed over or truncated. An output that needs to seek
//     refuses such a target before anything is written;
//   - "-": standard output, written in place.
// - An existing regular file is replaced only when the policy allows it
//   (the user's -f/--force, or a host that asked for that very file). The
//   check is made again when the file takes its place, so a file that
//   appears meanwhile is not replaced either.
// - An output that is the same file as an input (same device and inode,
//   whatever the spelling) is refused, even when replacing is allowed.
// - Failures are one line naming the path the caller gave and the
//   system's reason, never the temporary's name.
//
// Interrupted writes. On Linux the temporary file has no name until Commit
// (O_TMPFILE), so however the process ends, nothing is left behind; that
// holds in every module that links this library, such as the encoder
// library loaded into a host's process. Where the system or the file
// system offers no nameless files (other systems, Windows, some network
// and FAT file systems), the temporary is named and recorded in a registry
// of this copy of the library until it is committed or removed; the short
// step of Commit that gives a nameless file a name before it replaces the
// target is recorded the same way. InstallOutputCleanup, called by a
// program's main, removes every recorded temporary on SIGINT, SIGTERM and
// SIGHUP (Ctrl-C, Ctrl-Break and closing the console on Windows) and then
// lets the signal end the process, which gives the status 128 + signal. A
// library never installs handlers in a host's process: there a named
// temporary is removed on every path but the process being killed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ape {

struct OutputPolicy {
  // An existing regular file may be replaced.
  bool replaceExisting = false;
  // The writer goes back over what it wrote (WriteAt): only a regular file
  // (or standard output redirected to one) will do.
  bool needsSeek = false;
};

// An output being written. Destroying it without Commit discards it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  virtual bool Write(const void* data, size_t bytes) = 0;
  // Rewrites bytes at `offset` from the output's start; only when CanSeek.
  virtual bool WriteAt(uint64_t offset, const void* data, size_t bytes) = 0;
  // Reads back `bytes` written at `offset`; only a file that replaces its
  // target can (devices, FIFOs and standard output fail).
  virtual bool ReadAt(uint64_t offset, void* data, size_t bytes) = 0;
  virtual bool CanSeek() const = 0;
  // Makes the output final: a regular file takes the target's place.
  virtual bool Commit() = 0;
  // Gives up: a regular target stays as it was; a device, FIFO or standard
  // output keeps what already reached it.
  virtual void Discard() = 0;

  // The failure of the last call that failed, as one line:
  // "PATH: cannot write: No space left on device".
  virtual const std::string& Error() const = 0;
  // Where the content goes: the path with symbolic links followed.
  virtual const std::string& ResolvedPath() const = 0;
};

// Opens `path` ("-": standard output) for writing. nullptr with *error set
// when the target is refused or cannot be created.
std::unique_ptr<OutputFile> OpenOutput(const std::string& path, const OutputPolicy& policy,
                                       std::string* error);

// Whether `path` could be written under `policy`, checked without touching
// anything, so that a command can refuse before it reads any input: "" or
// the one-line reason. `inputs` are the files the job reads ("-": standard
// input); an output that is one of them is refused.
std::string CheckOutputTarget(const std::string& path, const OutputPolicy& policy,
                              const std::vector<std::string>& inputs = {});

// Whether two paths lead to the same existing file (links followed). "-"
// stands for standard input.
bool IsSameFile(const std::string& a, const std::string& b);

// For a program's main: SIGINT, SIGTERM and SIGHUP remove the unfinished
// temporaries, then end the process by the same signal. Signals the
// program inherited as ignored stay ignored.
void InstallOutputCleanup();

}  // namespace ape
