// Processor test through CPUID. On 32-bit x86, <cpuid.h> first checks that
// CPUID exists by toggling the ID flag (bit 21) of EFLAGS.
#include "ape/common/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define APE_CPU_X86 1
#endif

namespace ape {

#if defined(APE_CPU_X86)
namespace {

struct CpuidRegs {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  bool valid = false;
};

CpuidRegs Cpuid(unsigned leaf, unsigned subleaf) {
  CpuidRegs r;
  if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) < leaf) return r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  r.valid = true;
  return r;
}

// XCR0, the register-state mask the OS enabled. Only valid when OSXSAVE is set.
unsigned long long ReadXcr0() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}

#if !defined(__x86_64__)
constexpr unsigned kEdxMmx = 1u << 23;
constexpr unsigned kEdxSse2 = 1u << 26;
#endif
constexpr unsigned kEcxPclmul = 1u << 1;
constexpr unsigned kEcxOsxsave = 1u << 27;
constexpr unsigned kEcxAvx = 1u << 28;
constexpr unsigned kEbx7Avx2 = 1u << 5;
constexpr unsigned long long kXcr0SseAvx = 0x6;  // XMM and YMM state

}  // namespace

bool HasSse2() {
#if defined(__x86_64__)
  return true;
#else
  const CpuidRegs r = Cpuid(1, 0);
  return r.valid && (r.edx & kEdxSse2) != 0;
#endif
}

bool HasMmx() {
#if defined(__x86_64__)
  return HasSse2();
#else
  const CpuidRegs r = Cpuid(1, 0);
  return r.valid && (r.edx & kEdxMmx) != 0;
#endif
}

bool HasAvx2() {
  const CpuidRegs r1 = Cpuid(1, 0);
  if (!r1.valid) return false;
  if ((r1.ecx & kEcxOsxsave) == 0 || (r1.ecx & kEcxAvx) == 0) return false;
  if ((ReadXcr0() & kXcr0SseAvx) != kXcr0SseAvx) return false;
  const CpuidRegs r7 = Cpuid(7, 0);
  return r7.valid && (r7.ebx & kEbx7Avx2) != 0;
}

bool HasPclmul() {
  const CpuidRegs r1 = Cpuid(1, 0);
  return HasSse2() && r1.valid && (r1.ecx & kEcxPclmul) != 0;
}

#else

bool HasSse2() { return false; }
bool HasMmx() { return false; }
bool HasAvx2() { return false; }
bool HasPclmul() { return false; }

#endif

}  // namespace ape
