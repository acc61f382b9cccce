#pragma once
// Messages from formats and codecs to whoever runs the framework: why an
// operation is about to fail, or damage met while it goes on. Result codes
// say that something failed; a message says what and why, in words.
//
// A message is one line of text (a trailing newline is dropped). The
// receiver is process-wide; by default messages of AV_LOG_WARNING and more
// severe go to standard error.
#include <stdarg.h>

#include "framework/export.h"

FRAMEWORK_EXTERN_C_BEGIN

/* The operation that returns next fails, for the reason given. */
#define AV_LOG_ERROR 16
/* Damage was met and replaced (a frame played as silence, a file cut
 * short); the operation goes on. */
#define AV_LOG_WARNING 24
#define AV_LOG_INFO 32

#if defined(__GNUC__)
#  define FRAMEWORK_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#  define FRAMEWORK_PRINTF(f, a)
#endif

/* `source` is the context the message is about (a format context), or
 * NULL. */
typedef void (*LogCallback)(void* source, int level, const char* format, va_list args);

FRAMEWORK_API void av_log(void* source, int level, const char* format, ...) FRAMEWORK_PRINTF(3, 4);
FRAMEWORK_API void av_vlog(void* source, int level, const char* format, va_list args);
/* Installs the receiver of all messages; NULL restores the default. */
FRAMEWORK_API void av_log_set_callback(LogCallback callback);
/* The default receiver: standard error, warnings and errors only. */
FRAMEWORK_API void av_log_default_callback(void* source, int level, const char* format, va_list args);

FRAMEWORK_EXTERN_C_END
