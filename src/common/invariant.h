// Invariants that hold by construction.  Checked builds (Debug, sanitizer
// and fuzz builds define VAVEVA_CHECKED) stop at once when one is broken, so
// a later change that breaks a promise fails in the tests instead of reading
// stale bits or a byte outside a buffer; the release program carries none of
// these checks.
#pragma once

#if VAVEVA_CHECKED
#define VAVEVA_ASSERT(condition) \
  do {                           \
    if (!(condition)) __builtin_trap(); \
  } while (0)
#else
#define VAVEVA_ASSERT(condition) ((void)0)
#endif
