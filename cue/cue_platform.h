#pragma once
// What finding a sheet's audio file needs of the system: its narrow names as
// wide ones, the names in a folder, and what a name is (posix_cue_platform.cpp,
// win32_cue_platform.cpp).
#include <string>
#include <vector>

namespace cue {

// A name as the system's narrow file functions take it, as the wide name the
// APE library opens. Windows: the ANSI code page. POSIX: the bytes are the
// name, so valid UTF-8 is decoded as such (anything else as Windows-1252,
// which cannot name the file but keeps the name readable).
std::u16string SystemNameToWide(const std::string& name);

// The names in `folder` (a narrow system name; "" for the current folder),
// as UTF-8, sorted; empty when the folder cannot be read. Names that are not
// valid UTF-8 on POSIX are left out.
std::vector<std::string> ListFolder(const std::string& folder);

// Whether a wide name (as the APE library opens it) is there but is no
// regular file: a folder, a FIFO, a device, a socket. Links are followed.
// Looking does not open anything that could block.
bool IsThereButNotARegularFile(const std::u16string& wideName);

}  // namespace cue
