#pragma once
// Calls a function of a loaded DLL the way a foreign caller would: pushes
// 32-bit arguments right to left, calls, and measures how many bytes of
// arguments the callee removed from the stack. A __stdcall function removes
// all of them, a cdecl function none. The stack pointer is restored
// afterwards either way, so a wrong convention is reported, not suffered.
#include <cstdint>
#include <initializer_list>

namespace wintest {

struct CallResult {
  uint32_t value;         // EAX after the call
  uint32_t bytesRemoved;  // argument bytes the callee popped
};

CallResult RawCall(const void* function, std::initializer_list<uint32_t> args);

template <typename T>
uint32_t Arg(T* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace wintest
