/*
 * Finds processes by reading /proc afresh at each call and ends them with signals. The lookups
 * give pairs of pid and start time, and process_gone holds such a pair against what /proc shows
 * now before a signal goes out or a wait goes on. A caller collects the processes first, while
 * their parents still link them, and then hands the list to end_processes.
 */
#include "tests/support/process_tree.h"

#include "tests/support/child_wait.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace test_support {

namespace {

// A default Stat, with exists false, stands for a process whose stat line could not be read or has
// no ')'.
struct Stat {
    bool exists = false;
    char state = '?';
    pid_t session = 0;
    unsigned long long start_time = 0;
};

// /proc/PID/stat: "pid (comm) state ..." with the start time as the 22nd field; comm may hold
// blanks and parentheses, so the fields are counted from the last ')'.
Stat read_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return {};
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    // For "7 (a) b) S 1 7 7 ..." the last ')' is the one after b, so the stream begins at the
    // state, field 3.
    std::istringstream fields(text.substr(close + 1));
    Stat stat;
    stat.exists = true;
    fields >> stat.state;
    std::string skipped;
    fields >> skipped >> skipped >> stat.session;               // ppid, pgrp, session
    // The session was field 6; dropping fields 7 to 21 leaves the stream at field 22.
    for (int field = 7; field < 22; ++field) fields >> skipped; // tty_nr .. itrealvalue
    fields >> stat.start_time;
    return stat;
}

std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; in >> child;) children.push_back(child);
    return children;
}

bool all_gone(const std::vector<ProcessId>& processes) {
    for (const ProcessId& p : processes) {
        if (!process_gone(p)) return false;
    }
    return true;
}

// The list is checked before the clock, so processes already gone give true even with a timeout of
// 0.
bool wait_all_gone(const std::vector<ProcessId>& processes, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!all_gone(processes)) {
        if (remaining_ms(deadline) == 0) return false;
        ::usleep(5000);
    }
    return true;
}

// The identity is read again right before each signal, so a pid that now names another process is
// passed over.
void signal_remaining(const std::vector<ProcessId>& processes, int signo) {
    for (const ProcessId& p : processes) {
        if (!process_gone(p)) ::kill(p.pid, signo);
    }
}

} // namespace

// Writes process only on success; on failure the caller's value stays as it was.
bool identify(pid_t pid, ProcessId& process) {
    const Stat stat = read_stat(pid);
    if (!stat.exists) return false;
    process = {pid, stat.start_time};
    return true;
}

// Breadth first: pids are taken from the front of next and children added at its back. Root 10
// with children 11 and 12, and 13 below 11, gives 10, 11, 12, 13.
std::vector<ProcessId> process_and_descendants(pid_t root) {
    std::vector<ProcessId> found;
    std::vector<pid_t> next{root};
    while (!next.empty()) {
        const pid_t pid = next.front();
        next.erase(next.begin());
        const Stat stat = read_stat(pid);
        if (!stat.exists) continue;
        found.push_back({pid, stat.start_time});
        for (const pid_t child : children_of(pid)) next.push_back(child);
    }
    return found;
}

std::vector<ProcessId> session_members(const ProcessId& leader) {
    // While any process of the session lives, its id cannot be given to a new process; if the
    // leader's pid now names a younger process, the session has ended.
    const Stat now = read_stat(leader.pid);
    // A leader that has ended does not stop the search, since members of its session may outlive
    // it.
    if (now.exists && now.start_time != leader.start_time) return {};
    std::vector<ProcessId> members;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return members;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Process folders have names of digits throughout; "self" stops strtol at its first
        // character and is skipped.
        if (end == entry->d_name || *end != '\0') continue;
        const Stat stat = read_stat(pid_t(pid));
        if (stat.exists && stat.session == leader.pid && stat.state != 'Z') {
            members.push_back({pid_t(pid), stat.start_time});
        }
    }
    ::closedir(proc);
    return members;
}

bool process_gone(const ProcessId& process) {
    const Stat stat = read_stat(process.pid);
    return !stat.exists || stat.state == 'Z' || stat.start_time != process.start_time;
}

// Each of the two waits may use all of timeout_ms, so the default of 3000 can take about 6
// seconds. An empty list gives true at once.
bool end_processes(const std::vector<ProcessId>& processes, int timeout_ms) {
    signal_remaining(processes, SIGTERM);
    if (wait_all_gone(processes, timeout_ms)) return true;
    signal_remaining(processes, SIGKILL);
    return wait_all_gone(processes, timeout_ms);
}

} // namespace test_support
