#pragma once
// The framework's file seam: positioned reads and writes on an open file,
// and the few whole-file operations the player needs. Names are text in the
// system code page.
#include <cstdint>
#include <cstdio>
#include <string>

namespace framework {

struct PlatformFile;

// Opens for reading, or for writing (created, or truncated when it exists).
// nullptr on failure; PlatformLastErrorText then says why.
PlatformFile* PlatformFileOpen(const char* name, bool write);
// The system's text for the error of the last failed call on this thread.
std::string PlatformLastErrorText();
void PlatformFileClose(PlatformFile* file);
// Reads at `offset`: bytes read, 0 at the end, -1 on failure.
int32_t PlatformFileReadAt(PlatformFile* file, int64_t offset, void* buffer, int32_t count);
// Writes all of `count` bytes at `offset`: count, or -1 on failure.
int32_t PlatformFileWriteAt(PlatformFile* file, int64_t offset, const void* buffer, int32_t count);
// Size in bytes, or -1 on failure.
int64_t PlatformFileSize(PlatformFile* file);

// Replaces `target` by `source` in one step (the target may exist).
bool PlatformReplaceFile(const char* source, const char* target);
bool PlatformRemoveFile(const char* name);
// A name in the directory of `target` that does not exist yet, for writing
// a file that later replaces `target`.
std::string PlatformTemporarySibling(const char* target);

// Makes a standard stream carry bytes unchanged (no newline translation).
void PlatformSetBinaryOutput(FILE* stream);

}  // namespace framework
