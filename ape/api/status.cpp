/*
 * Keeps one failure text per thread and turns internal error codes into public ones.
 */
#include "ape/api/status.h"

#include "ape/container/error_code.h"
#include "ape/error.h"

namespace ape::api {
namespace {
thread_local std::string tDetail;
}  // namespace

void SetDetail(std::string detail) { tDetail = std::move(detail); }
void ClearDetail() { tDetail.clear(); }
// Points into this thread's own string, so the next SetDetail or ClearDetail here may invalidate
// it.
const char* Detail() { return tDetail.c_str(); }

int Fail(int* error, int status, std::string detail) {
  SetDetail(std::move(detail));
  if (error != nullptr) *error = status;
  return status;
}

int StatusFromCode(int32_t code) {
  switch (code) {
    case ErrorCode::Success: return APE_OK;
    case ErrorCode::ReadFailed: return APE_ERROR_READ;
    case ErrorCode::WriteFailed: return APE_ERROR_WRITE;
    case ErrorCode::InvalidInputFile: return APE_ERROR_NOT_APE;
    case ErrorCode::InvalidChecksum: return APE_ERROR_FRAME;
    case ErrorCode::InsufficientMemory: return APE_ERROR_NO_MEMORY;
    case ErrorCode::InvalidParameter:
    case ErrorCode::BadParameter: return APE_ERROR_INVALID_ARGUMENT;
    // A code with no case above comes out as generic, so a new internal code needs its own line to
    // be told apart.
    default: return APE_ERROR_GENERIC;
  }
}

}  // namespace ape::api
