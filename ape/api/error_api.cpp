// Status texts, the thread's failure detail and the library version.
#include "ape/api/status.h"
#include "ape/error.h"

#define APE_STRINGIFY2(x) #x
// The second macro level lets the argument expand before # turns it into text. With one level,
// APE_STRINGIFY(APE_VERSION_MAJOR) would give the macro's name instead of its value.
#define APE_STRINGIFY(x) APE_STRINGIFY2(x)

extern "C" {

// Hands out string literals, so the caller must not free them and they stay valid for the life of
// the library. A code outside the list gets "unknown status" rather than a null pointer.
const char* ape_strerror(int code) {
  switch (code) {
    case APE_OK: return "success";
    case APE_ERROR_GENERIC: return "failure";
    case APE_ERROR_INVALID_ARGUMENT: return "invalid argument";
    case APE_ERROR_NO_MEMORY: return "out of memory";
    case APE_ERROR_OPEN: return "cannot open the file";
    case APE_ERROR_READ: return "cannot read the input";
    case APE_ERROR_WRITE: return "cannot write the output";
    case APE_ERROR_NOT_APE: return "not an APE file";
    case APE_ERROR_UNSUPPORTED: return "not a kind of APE file this library decodes";
    case APE_ERROR_BAD_HEADER: return "corrupt APE header";
    case APE_ERROR_FRAME: return "a frame failed its check";
    case APE_ERROR_TRUNCATED: return "the file is cut short";
    case APE_ERROR_NOT_SEEKABLE: return "the input cannot seek there";
    case APE_ERROR_OUT_OF_RANGE: return "out of range";
    case APE_ERROR_EXISTS: return "the output exists";
    case APE_ERROR_TAG: return "the tag cannot be read or edited safely";
    case APE_ERROR_LOCKED: return "the file is being edited by another program";
    case APE_ERROR_STATE: return "the call does not fit the object's state";
    case APE_ERROR_BAD_CUESHEET: return "the CUE sheet cannot be read";
    default: return "unknown status";
  }
}

const char* ape_last_error_detail(void) { return ape::api::Detail(); }

const char* ape_version(void) {
  // The compiler joins the adjacent literals into one, so nothing is built at run time: version
  // macros of 1, 2 and 3 would give "1.2.3".
  return APE_STRINGIFY(APE_VERSION_MAJOR) "." APE_STRINGIFY(APE_VERSION_MINOR) "." APE_STRINGIFY(APE_VERSION_PATCH);
}

}  // extern "C"
