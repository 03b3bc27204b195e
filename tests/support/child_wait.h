// Waiting for things with a deadline in the tests that run other programs: the time left, and a
// child reaped within a time (killed when the time is up), so no test can hang on a child.
#pragma once

#include <chrono>
#include <sys/types.h>

namespace test_support {

using Clock = std::chrono::steady_clock;

// Milliseconds until deadline, 0 once it has passed.
int remaining_ms(Clock::time_point deadline);

// Waits for pid to end within timeout_ms, killing it when the time is up; gives the wait status.
// timed_out, when given, tells whether the child had to be killed.
int reap_within(pid_t pid, int timeout_ms, bool* timed_out = nullptr);

} // namespace test_support
