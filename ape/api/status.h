#pragma once
// Status codes and the calling thread's failure text, shared by every part
// of the public API.
#include <cstdint>
#include <string>

namespace ape::api {

// Records the failure text of the current call on this thread ("" clears it).
void SetDetail(std::string detail);
void ClearDetail();
const char* Detail();

// Sets the detail and stores `status` in *error (which may be null); returns `status`.
int Fail(int* error, int status, std::string detail);

// The public status for an internal error code of the decoders and files.
int StatusFromCode(int32_t code);

}  // namespace ape::api
