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

    void readable(int fd) { read_fds.push_back(fd); }
    void writable(int fd) { write_fds.push_back(fd); }
    void due_at(int64_t t_ns) { deadline_ns = std::min(deadline_ns, t_ns); }
};

} // namespace pc
