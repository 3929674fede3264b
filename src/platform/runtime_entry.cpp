// Where the release program begins: the kernel jumps to _start with the stack
// holding argc, the argument pointers, a null, the environment pointers, a
// null and the auxiliary vector.  No C library runs before or after.
//
// The program is linked at a fixed address (a static executable, not a
// position-independent one): nothing needs relocating before main runs.
#include <cstddef>
#include <cstdint>

#include "platform/system_calls.h"

namespace {

char** environment;  // set once at start, read by sys_environment

}  // namespace

// Called by _start with the initial stack pointer.
extern "C" void runtime_start(uintptr_t* initial_stack) {
  uintptr_t argument_count = initial_stack[0];
  environment = reinterpret_cast<char**>(initial_stack + 1 + argument_count + 1);
}

// Aligns the stack as a call expects, sets up the runtime, then runs main
// (which ends through platform_exit and never returns).
__asm__(
    ".text\n"
    ".global _start\n"
    ".type _start, @function\n"
    "_start:\n"
    "  xor %ebp, %ebp\n"
    "  mov %rsp, %rbx\n"
    "  and $-16, %rsp\n"
    "  mov %rbx, %rdi\n"
    "  call runtime_start\n"
    "  mov (%rbx), %edi\n"
    "  lea 8(%rbx), %rsi\n"
    "  call main\n"
    "  ud2\n");

const char* sys_environment(const char* name) {
  for (char** entry = environment; *entry != nullptr; entry++) {
    const char* text = *entry;
    const char* wanted = name;
    while (*wanted != '\0' && *text == *wanted) {
      text++;
      wanted++;
    }
    if (*wanted == '\0' && *text == '=') return text + 1;
  }
  return nullptr;
}
