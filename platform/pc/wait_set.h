// What an idle machine waits for: file descriptors to become readable or writable, and the
// earliest moment something is due. Devices add to it; the front end sleeps on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace pc {

struct WaitSet {
    static constexpr int64_t never = std::numeric_limits<int64_t>::max();

    std::vector<int> read_fds;
    std::vector<int> write_fds;
    int64_t deadline_ns = never; // on the machine's clock (Machine::now_ns)
    // The end of the earliest frame a UART has on the wire. A deadline like the others; kept apart
    // because a program that waits for it is sending, not waiting, so a front end that limits how
    // long a program may wait on the clock (the headless harness after its script) follows it.
    int64_t frame_end_ns = never;

    void readable(int fd) { read_fds.push_back(fd); }
    void writable(int fd) { write_fds.push_back(fd); }
    void due_at(int64_t t_ns) { deadline_ns = std::min(deadline_ns, t_ns); }
    void frame_ends_at(int64_t t_ns) { frame_end_ns = std::min(frame_end_ns, t_ns); }
    // When the sleep must end at the latest.
    int64_t earliest_ns() const { return std::min(deadline_ns, frame_end_ns); }
};

} // namespace pc
