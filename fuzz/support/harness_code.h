// The harnesses' own code: what turns an input into calls on the code under test, the far ends
// and the checks. It gets no coverage callbacks (clang's no_sanitize("coverage")); the sanitizers
// still check it. Its loops run once a byte or a step of the input, so the counts of its edges
// grew only with an input's length: features that made a longer input look new, and that
// libFuzzer kept books on at every run. What the input does to the code under test is in that
// code's own coverage. HARNESS_CALLS also skips UBSan's dynamic type check on the harness's own
// calls on the objects it owns, whose types it knows by construction (the code under test keeps
// every check).
#pragma once

#if defined(__clang__)
#define HARNESS_CODE __attribute__((no_sanitize("coverage")))
#define HARNESS_CALLS __attribute__((no_sanitize("coverage", "vptr")))
#else
#define HARNESS_CODE
#define HARNESS_CALLS __attribute__((no_sanitize("vptr")))
#endif
