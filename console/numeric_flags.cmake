# The console's results, and those of the inline operations compiled into every program, must
# not depend on fused multiply-adds or on libm calls kept for errno: every rounding decides
# which pixel a point lands on. So these options go with the console to everything that
# includes its headers.
target_compile_options(console PUBLIC -ffp-contract=off -fno-math-errno)
