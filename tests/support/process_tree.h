// Processes that are not the test's own children (the programs in a tmux pane, the tmux server
// itself), found through /proc and ended from outside.
//
// Their parent reaps them (the tmux server its pane, init a daemon), so the test cannot wait for
// them; it waits instead until each has gone or become a zombie. A process is known by its pid
// and its start time, so a pid used again by another process is never taken for it.
#pragma once

#include <sys/types.h>
#include <vector>

namespace test_support {

struct ProcessId {
    pid_t pid = 0;
    unsigned long long start_time = 0; // in clock ticks since boot, from /proc/PID/stat
};

// The process as it is now: its start time, or nothing when there is no such process.
bool identify(pid_t pid, ProcessId& process);
// The process (when it is still there) and every process below it, parents first.
std::vector<ProcessId> process_and_descendants(pid_t root);
// Every process of the session that `leader` started (a tmux pane's program is one), including
// those its parent left behind, which init has taken over. Nothing when the leader's pid has
// since been given to another process.
std::vector<ProcessId> session_members(const ProcessId& leader);
// True once the process has ended (a zombie has ended too), or its pid names another process.
bool process_gone(const ProcessId& process);
// SIGTERM to each process still there, then SIGKILL to those still there after timeout_ms;
// waits (bounded) until all are gone. True when all went.
bool end_processes(const std::vector<ProcessId>& processes, int timeout_ms = 3000);

} // namespace test_support
