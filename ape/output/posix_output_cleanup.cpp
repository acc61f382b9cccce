// The registry of named temporaries and the signal clean-up that empties it.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "ape/output/output_file.h"
#include "ape/output/posix_output_internal.h"
#include "ape/output/temp_registry.h"

namespace ape {
namespace {
// Constant-initialised, so the handler never meets it half-built.
constinit output_detail::TempRegistry<char> g_temporaries;

void RemoveTemporariesAndDie(int signal) {
  const int saved = errno;
  g_temporaries.Drain([](const char* path) { ::unlink(path); });
  // SA_RESETHAND has put back the default action: the signal raised again
  // ends the process as it would have without us, once this returns.
  ::raise(signal);
  errno = saved;
}
}  // namespace

namespace output_detail {
int RecordTemporary(const char* path) { return g_temporaries.Add(path); }
void ForgetTemporary(int slot) { g_temporaries.Remove(slot); }
}  // namespace output_detail

void InstallOutputCleanup() {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (const int signal : signals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup, background jobs
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    for (const int other : signals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace ape
