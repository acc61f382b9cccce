// The registry of named temporaries and the console clean-up that empties
// it: Ctrl-C, Ctrl-Break and closing the console end the process with
// 128 + the matching signal number, as a shell reports a signal.
#include <windows.h>

#include "ape/output/output_file.h"
#include "ape/output/temp_registry.h"
#include "ape/output/win32_output_internal.h"

namespace ape {
namespace {
constinit output_detail::TempRegistry<wchar_t> g_temporaries;

BOOL WINAPI RemoveTemporariesAndExit(DWORD event) {
  // Handles the process holds are closed as it exits; the temporaries are
  // shared for deletion, so they go then.
  g_temporaries.Drain([](const wchar_t* path) { DeleteFileW(path); });
  switch (event) {
    case CTRL_C_EVENT:
      ExitProcess(128 + 2);  // SIGINT
    case CTRL_BREAK_EVENT:
      ExitProcess(128 + 21);  // SIGBREAK
    default:
      ExitProcess(128 + 1);  // the console went away: SIGHUP
  }
  return TRUE;
}
}  // namespace

namespace output_detail {
int RecordTemporary(const wchar_t* path) { return g_temporaries.Add(path); }
void ForgetTemporary(int slot) { g_temporaries.Remove(slot); }
}  // namespace output_detail

void InstallOutputCleanup() { SetConsoleCtrlHandler(RemoveTemporariesAndExit, TRUE); }

}  // namespace ape
