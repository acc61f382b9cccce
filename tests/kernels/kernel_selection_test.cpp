// Which kernel form the filters get: the processor test and the choice.
#include <gtest/gtest.h>

#include <string>

#include "tests/kernels/kernel_forms.h"

namespace ape {
namespace {

TEST(KernelSelection, ChoiceFollowsCapabilities) {
  // The widest form that is both built and supported; scalar without SIMD.
  const char* const sse2 = Sse2NnKernels() ? "sse2" : "scalar";
  const char* const avx2 = Avx2NnKernels() ? "avx2" : sse2;
  struct Row {
    bool useSimd, hasSse2, hasAvx2;
    std::string want;
  } const rows[] = {
      {false, false, false, "scalar"}, {false, true, true, "scalar"}, {true, false, false, "scalar"},
      {true, true, false, sse2},       {true, true, true, avx2},
      // AVX2 alone (never seen on real processors) still takes the AVX2 form.
      {true, false, true, Avx2NnKernels() ? "avx2" : "scalar"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ChooseNnKernels(r.useSimd, r.hasSse2, r.hasAvx2).name, r.want)
        << r.useSimd << r.hasSse2 << r.hasAvx2;
  }
}

TEST(KernelSelection, SelectUsesThisProcessorOnce) {
  EXPECT_EQ(&SelectNnKernels(false), &ScalarNnKernels());
  const NnKernels& best = SelectNnKernels(true);
  EXPECT_EQ(&best, &ChooseNnKernels(true, HasSse2(), HasAvx2()));
  EXPECT_EQ(&SelectNnKernels(true), &best);
  EXPECT_EQ(test::RunnableNnKernels().back(), &best);  // the widest runnable form
}

#if defined(__x86_64__) || defined(__i386__)
// libgcc's own CPU model, which also checks the OS-enabled register state, is
// an independent source for the same facts.
TEST(KernelSelection, ProcessorTestAgreesWithCompilerRuntime) {
  __builtin_cpu_init();
  EXPECT_EQ(HasSse2(), __builtin_cpu_supports("sse2") != 0);
  EXPECT_EQ(HasAvx2(), __builtin_cpu_supports("avx2") != 0);
#if defined(__x86_64__)
  EXPECT_TRUE(HasMmx());  // reports SSE2, which every x86-64 processor has
  EXPECT_NE(Sse2NnKernels(), nullptr);
#else
  EXPECT_EQ(HasMmx(), __builtin_cpu_supports("mmx") != 0);
#endif
}
#endif

}  // namespace
}  // namespace ape
