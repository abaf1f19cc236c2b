#pragma once
// Symbols of the console library are hidden unless marked; this marks the public ones.
#if defined(_WIN32)
#define CONSOLE_API
#else
#define CONSOLE_API __attribute__((visibility("default")))
#endif

// The point operations and the generator are compiled into every caller: clang otherwise keeps
// an out-of-line copy for the four plots of maredune's step, and the call costs a third of it.
#if defined(__GNUC__)
#define CONSOLE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define CONSOLE_ALWAYS_INLINE inline
#endif
