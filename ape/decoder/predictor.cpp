/*
 * Builds the predictor class that suits a file version and hands it to the caller, who must delete
 * it, or reports why it could not.
 */
#include "ape/decoder/predictor.h"

#include <new>

#include "ape/container/error_code.h"
#include "ape/decoder/predictor_3930.h"
#include "ape/decoder/predictor_3950.h"

namespace ape {

Predictor* CreatePredictor(int32_t compressionLevel, int32_t version, int32_t* errorCode) {
  *errorCode = ErrorCode::Success;
  Predictor* predictor;
  if (version >= 3950) {
    predictor = new (std::nothrow) Predictor3950(errorCode, compressionLevel, version);
  } else {
    predictor = new (std::nothrow) Predictor3930(errorCode, compressionLevel, version);
  }
  // Tested first: when allocation fails no constructor has run, and *errorCode still says Success.
  if (predictor == nullptr) {
    *errorCode = ErrorCode::InsufficientMemory;
    return nullptr;
  }
  if (*errorCode != 0) {
    delete predictor;
    return nullptr;
  }
  return predictor;
}

}  // namespace ape
