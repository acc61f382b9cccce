#pragma once
// The framework's file seam for reading: positioned reads on an open file.
// Names are text in the system code page. Files are written through the
// writer the application hands the framework (FileWriter, byte_stream.h).
#include <cstdint>
#include <string>

namespace framework {

struct PlatformFile;

// Opens for reading; nullptr on failure (or for a folder), and
// PlatformLastErrorText then says why.
PlatformFile* PlatformFileOpen(const char* name);
// The system's text for the error of the last failed call on this thread.
std::string PlatformLastErrorText();
void PlatformFileClose(PlatformFile* file);
// Reads at `offset`: bytes read, 0 at the end, -1 on failure.
int32_t PlatformFileReadAt(PlatformFile* file, int64_t offset, void* buffer, int32_t count);
// Size in bytes, or -1 on failure.
int64_t PlatformFileSize(PlatformFile* file);

}  // namespace framework
