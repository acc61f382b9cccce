#pragma once
// The platform seam of opening a file by name (UTF-8): what the name is,
// a reader over a regular file, a stream over anything else, and why an
// open failed.
#include <cstdio>
#include <memory>
#include <string>

#include "ape/container/file_io.h"

namespace ape::api {

enum class PathKind { RegularFile, Folder, Stream, Unreadable };

// What `path` is; for Unreadable, *why says the system's reason.
PathKind ProbePath(const char* path, std::string* why);

// The platform FileIo open on a regular file; nullptr with *why set.
std::unique_ptr<FileIo> OpenPathReader(const char* path, std::string* why);

// A FIFO or device opened for reading in order; nullptr with *why set.
FILE* OpenPathStream(const char* path, std::string* why);

// The name as the platform's narrow file functions take it (the system
// code page on Windows; unchanged elsewhere); false when it cannot hold it.
bool PlatformNarrowName(const char* path, std::string* name);
// The other way: a platform narrow name as UTF-8.
std::string Utf8FromPlatformName(const char* name);

}  // namespace ape::api
