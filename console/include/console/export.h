#pragma once
// Symbols of the console library are hidden unless marked; this marks the public ones.
#if defined(_WIN32)
#define CONSOLE_API
#else
#define CONSOLE_API __attribute__((visibility("default")))
#endif
