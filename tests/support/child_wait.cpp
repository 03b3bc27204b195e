/*
 * Waits by asking again every 2 ms against a steady clock, so changes to the system time do not
 * stretch or shorten a deadline.
 */
#include "tests/support/child_wait.h"

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll takes a negative time as "wait for ever".
    return int(std::max<long long>(left, 0));
}

int reap_within(pid_t pid, int timeout_ms, bool* timed_out) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (timed_out) *timed_out = false;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // Checked only after waitpid, so a child that has already ended is not reported as timed
        // out even with a timeout of 0.
        if (remaining_ms(deadline) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            if (timed_out) *timed_out = true;
            return status;
        }
        ::usleep(2000);
    }
    return status;
}

} // namespace test_support
