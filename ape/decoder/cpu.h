#pragma once

namespace ape {

// Processor test: true when the processor has the SIMD instructions the
// kernels use (the MMX test of the original platform; SSE2 on x86-64).
bool HasMmx();

}  // namespace ape
