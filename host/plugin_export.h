#pragma once
// Marks the plug-in module's few exported functions. Everything else in the
// module is hidden.
#if defined(_WIN32)
#  define PLUGIN_EXPORT __declspec(dllexport)
#else
#  define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// The calling convention of the module's exported WAV helpers: standard
// (callee removes the arguments) on 32-bit Windows, the default elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#  define PLUGIN_STDCALL __stdcall
#else
#  define PLUGIN_STDCALL
#endif
