#pragma once

namespace ape {

// Processor test: true when the processor has the SIMD instructions the
// kernels use (the MMX test of the original platform; SSE2 on x86-64).
bool HasMmx();

// True when the processor has SSE2 (always on x86-64; false off x86).
bool HasSse2();

// True when the processor has AVX2 and the operating system saves the
// 256-bit registers across context switches (OSXSAVE and XGETBV report the
// SSE and AVX state enabled); false off x86.
bool HasAvx2();

// True when the processor has SSE2 and the carry-less multiply (PCLMULQDQ);
// false off x86.
bool HasPclmul();

}  // namespace ape
