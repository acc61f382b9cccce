#pragma once
// Export marker for the framework's C interface. The framework is a shared
// library built with hidden visibility; only what carries FRAMEWORK_API is
// visible to the plug-in and the player.
#if defined(_WIN32)
#  if defined(FRAMEWORK_BUILD)
#    define FRAMEWORK_API __declspec(dllexport)
#  else
#    define FRAMEWORK_API __declspec(dllimport)
#  endif
#else
#  define FRAMEWORK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define FRAMEWORK_EXTERN_C_BEGIN extern "C" {
#  define FRAMEWORK_EXTERN_C_END }
#else
#  define FRAMEWORK_EXTERN_C_BEGIN
#  define FRAMEWORK_EXTERN_C_END
#endif

/* Results of the framework's operations: a count or 0 for success, or a
 * negated C runtime error number. */
#define FW_ERROR_GENERIC (-1)
#define FW_ERROR_NOENT (-2)
#define FW_ERROR_IO (-5)
#define FW_ERROR_NOMEM (-12)
#define FW_ERROR_INVAL (-22)
#define FW_ERROR_ILSEQ (-42)
/* No registered input format recognised the data (not an errno value). */
#define FW_ERROR_NO_FORMAT (-1000)
/* No codec or output format is registered under the requested id or name. */
#define FW_ERROR_NOT_FOUND (-1001)
