#include "foundation/runtime_error.h"

// The linker's mark at the first byte of the program image: the load address,
// whether the program is position-independent or not.
extern "C" char __executable_start;

std::uintptr_t code_offset_of(std::uintptr_t address) {
  return address - reinterpret_cast<std::uintptr_t>(&__executable_start);
}

// Not inlined, so the return address is the caller's code.
[[gnu::noinline]] void raise_runtime_error(int code) {
  const auto from = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  throw RuntimeFailure{code, code_offset_of(from)};
}

void io_check(int io_result) {
  if (io_result != 0) raise_runtime_error(io_result);
}
