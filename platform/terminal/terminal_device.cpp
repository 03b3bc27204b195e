#include "platform/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

TerminalDevice::~TerminalDevice() {
    if (tty_fd_ >= 0) ::close(tty_fd_);
}

bool TerminalDevice::open() {
    if (tried_) return in_fd_ >= 0;
    tried_ = true;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        in_fd_ = STDIN_FILENO;
        out_fd_ = STDOUT_FILENO;
        return true;
    }
    tty_fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty_fd_ < 0) {
        why_none_ = std::strerror(errno);
        return false;
    }
    in_fd_ = out_fd_ = tty_fd_;
    return true;
}

int TerminalDevice::person_fd() {
    if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
    return open() ? out_fd_ : STDOUT_FILENO;
}

void write_all(int fd, const void* bytes, size_t count) {
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        if (n > 0) {
            p += n;
            count -= size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

} // namespace pc
