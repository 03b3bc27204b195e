/*
 * Carries a buffer through short writes and full descriptors to its end, and reads the monotonic
 * clock as one nanosecond count.
 */
#include "platform/pc/host_io.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

int write_all(int fd, const void* bytes, size_t count) {
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        if (n > 0) {
            p += n;
            count -= size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Sleeps without a time limit until the descriptor has room, instead of spinning on
            // EAGAIN.
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            // A write that returns 0 sets no errno, hence EIO.
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}

int64_t monotonic_ns(bool coarse) {
    timespec ts{};
    clock_gettime(coarse ? CLOCK_MONOTONIC_COARSE : CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace pc
