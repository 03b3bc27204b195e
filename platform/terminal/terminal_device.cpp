/*
 * Picks the terminal's descriptors on first use and closes only the one opened here, never
 * standard input or output.
 */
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
    // After a failed search in_fd_ is still -1, so repeat calls return false without trying
    // /dev/tty again.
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

} // namespace pc
