#include "raw_call.h"

#include <cstddef>
#include <stdexcept>

namespace wintest {
namespace {

// Offsets are used by the assembly below.
struct Frame {
  const void* function;  // 0
  uint32_t savedEsp;     // 4
  uint32_t count;        // 8
  uint32_t args[8];      // 12
  uint32_t espAfter;     // 44
  uint32_t eax;          // 48
};
static_assert(offsetof(Frame, count) == 8 && offsetof(Frame, args) == 12 &&
              offsetof(Frame, espAfter) == 44 && offsetof(Frame, eax) == 48);

}  // namespace

CallResult RawCall(const void* function, std::initializer_list<uint32_t> args) {
  if (args.size() > 8) throw std::invalid_argument("RawCall takes at most 8 arguments");
  Frame frame{};
  frame.function = function;
  frame.count = static_cast<uint32_t>(args.size());
  uint32_t i = 0;
  for (uint32_t a : args) frame.args[i++] = a;
#if defined(__i386__)
  // ESI is preserved by both conventions, so it still addresses the frame
  // after the call. args[k] is at 12 + 4k: pushing args[ecx - 1] for ecx from
  // count down to 1 reads 8 + 4 * ecx.
  __asm__ volatile(
      "movl %%esp, 4(%0)\n\t"
      "movl 8(%0), %%ecx\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl 8(%0,%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *(%0)\n\t"
      "movl %%esp, 44(%0)\n\t"
      "movl %%eax, 48(%0)\n\t"
      "movl 4(%0), %%esp\n\t"
      :
      : "S"(&frame)
      : "eax", "ecx", "edx", "memory", "cc");
#else
#error "RawCall is written for 32-bit x86"
#endif
  const uint32_t espAtCall = frame.savedEsp - 4 * frame.count;
  return {frame.eax, frame.espAfter - espAtCall};
}

}  // namespace wintest
