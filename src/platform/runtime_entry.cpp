// Where the release program begins: the kernel jumps to _start with the stack
// holding argc, the argument pointers, a null, the environment pointers, a
// null and the auxiliary vector.  No C library runs before or after.
//
// Built as a static position-independent executable, the program is loaded
// at a random address and its pointers in initialised data still hold
// link-time addresses: runtime_start adds the load address to each of them
// (the relative relocations the linker left, packed in DT_RELR form; the
// build refuses any other kind) before any other code runs.  That code must
// not itself read such a pointer.
#include <elf.h>

#include <cstddef>
#include <cstdint>

#include "platform/system_calls.h"

namespace {

char** environment;  // set once at start, read by sys_environment

#if defined(__PIE__)
// Linker-made symbols: the ELF header sits at the load address, and the
// dynamic section lists the relocation tables.
extern "C" const Elf64_Ehdr __ehdr_start __attribute__((visibility("hidden")));
extern "C" const Elf64_Dyn _DYNAMIC[] __attribute__((visibility("hidden")));

void relocate_self() {
  const uintptr_t base = reinterpret_cast<uintptr_t>(&__ehdr_start);
  uintptr_t relr = 0, relr_size = 0;
  for (const Elf64_Dyn* entry = _DYNAMIC; entry->d_tag != DT_NULL; entry++) {
    if (entry->d_tag == DT_RELR) relr = entry->d_un.d_ptr;
    if (entry->d_tag == DT_RELRSZ) relr_size = entry->d_un.d_val;
  }
  // An even word is the address of a pointer to fix, after which the
  // following pointers are fixed by the bits of odd words (bit k+1 of the
  // word for the k-th pointer after the last one fixed).
  const uint64_t* packed = reinterpret_cast<const uint64_t*>(base + relr);
  uint64_t* where = nullptr;
  for (size_t i = 0; i < relr_size / sizeof(uint64_t); i++) {
    uint64_t word = packed[i];
    if ((word & 1) == 0) {
      where = reinterpret_cast<uint64_t*>(base + word);
      *where++ += base;
      continue;
    }
    for (uint64_t* slot = where; (word >>= 1) != 0; slot++)
      if (word & 1) *slot += base;
    where += 63;
  }
}
#endif

}  // namespace

// Called by _start with the initial stack pointer.
extern "C" void runtime_start(uintptr_t* initial_stack) {
#if defined(__PIE__)
  relocate_self();
#endif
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
