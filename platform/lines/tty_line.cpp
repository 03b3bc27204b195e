#include "platform/lines/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace pc {

namespace {

constexpr size_t read_chunk = 4096;
constexpr size_t send_room = 4096;
// The kernel sends at the speed the UART paces at, so the device's output queue (TIOCOUTQ) grows
// only when the device goes slower (flow control, a speed it cannot keep). THR is held while the
// queue holds more than this many frames, so the program never queues more than the wire carries.
constexpr int max_queued_frames = 4;
constexpr int64_t ns_per_s = 1'000'000'000;

struct Speed {
    unsigned baud;
    speed_t code;
};
constexpr Speed speeds[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

struct DataBits {
    int bits;
    tcflag_t flag;
};
constexpr DataBits data_bit_flags[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

// Lines still open, so an exit that skips the destructors still puts the devices back.
std::mutex live_mutex;
std::vector<TtyLine*>& live_lines() {
    static std::vector<TtyLine*> lines;
    return lines;
}
void restore_live_lines() {
    std::lock_guard<std::mutex> lock(live_mutex);
    for (TtyLine* line : live_lines()) line->restore();
}

std::string reason() {
    return std::strerror(errno);
}

// EAGAIN and EINTR mean "not now"; any other error (EIO, ENXIO, ENODEV ...) means the device is
// no longer there.
bool device_lost(int error) {
    return error != EAGAIN && error != EWOULDBLOCK && error != EINTR;
}

// The path as the user's terminal may show it: control characters as ^[ ^G ...
std::string shown_path(const std::string& path) {
    std::string shown;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            shown += '^';
            shown += char(c == 0x7F ? '?' : c + '@');
        } else {
            shown += ch;
        }
    }
    return shown;
}

std::string time_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Opened without waiting for carrier and locked against other programs; -1 with error set.
int open_device(const std::string& path, termios& settings, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot open: " + reason();
        return -1;
    }
    if (tcgetattr(fd, &settings) != 0) {
        error = path + ": not a serial device: " + reason();
        ::close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = path + (errno == EWOULDBLOCK ? std::string(": in use by another program")
                                             : ": cannot lock: " + reason());
        ::close(fd);
        return -1;
    }
    return fd;
}

// /dev/ttyUSB0 → LCK..ttyUSB0, /dev/pts/3 → LCK..pts_3; a symbolic link names its device.
std::string lock_name_for(const std::string& lock_dir, const std::string& path) {
    char real[PATH_MAX];
    std::string name = realpath(path.c_str(), real) ? std::string(real) : path;
    if (name.rfind("/dev/", 0) == 0) name = name.substr(5);
    std::replace(name.begin(), name.end(), '/', '_');
    return lock_dir + "/LCK.." + name;
}

// The PID in a UUCP lock file: ten ASCII columns, or the old binary int.
long lock_owner(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[32] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n == sizeof(int) && (text[0] < ' ' || text[0] > '9')) {
        int binary = 0;
        std::memcpy(&binary, text, sizeof binary);
        return binary;
    }
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

bool process_alive(long pid) {
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Makes the UUCP lock file; "" and true when the directory is not ours to write.
bool make_lock_file(const std::string& lock_dir, const std::string& path, std::string& made,
                    std::string& error) {
    made.clear();
    if (access(lock_dir.c_str(), W_OK) != 0) return true;
    std::string file = lock_name_for(lock_dir, path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char text[16];
            int len = std::snprintf(text, sizeof text, "%10ld\n", long(getpid()));
            bool ok = write(fd, text, size_t(len)) == len;
            ::close(fd);
            if (!ok) {
                unlink(file.c_str());
                error = path + ": cannot write the lock file " + file;
                return false;
            }
            made = file;
            return true;
        }
        if (errno != EEXIST) {
            error = path + ": cannot create the lock file " + file + ": " + reason();
            return false;
        }
        long owner = lock_owner(file);
        if (process_alive(owner) && owner != long(getpid())) {
            error =
                path + ": in use by process " + std::to_string(owner) + " (lock file " + file + ")";
            return false;
        }
        unlink(file.c_str()); // stale: its process has gone
    }
    error = path + ": cannot replace the stale lock file " + file;
    return false;
}

} // namespace

speed_t TtyLine::speed_for(unsigned baud) {
    const Speed* best = &speeds[0];
    for (const auto& s : speeds) {
        if ((s.baud > baud ? s.baud - baud : baud - s.baud) <
            (best->baud > baud ? best->baud - baud : baud - best->baud))
            best = &s;
    }
    return best->code;
}

std::unique_ptr<TtyLine> TtyLine::open(const std::string& path, std::string& error,
                                       std::function<int64_t()> clock,
                                       const std::string& lock_dir) {
    termios original{};
    const int fd = open_device(path, original, error);
    if (fd < 0) return nullptr;
    std::string lock_file;
    if (!make_lock_file(lock_dir, path, lock_file, error)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<TtyLine> line(new TtyLine());
    line->path_ = path;
    line->fd_ = fd;
    line->clock_ = clock ? std::move(clock) : steady_now_ns;
    line->lock_file_ = lock_file;
    line->original_ = original;
    line->current_ = original;
    cfmakeraw(&line->current_);
    line->current_.c_cflag |= CLOCAL | CREAD;
    line->current_.c_cflag &= ~tcflag_t(HUPCL | CRTSCTS);
    line->current_.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    line->current_.c_cc[VMIN] = 1;
    line->current_.c_cc[VTIME] = 0;
    line->commit();
    {
        // The list is made before the exit handler is registered, so it outlives the handler.
        static std::once_flag registered;
        std::call_once(registered, [] {
            (void)live_lines();
            std::atexit(restore_live_lines);
        });
        std::lock_guard<std::mutex> lock(live_mutex);
        live_lines().push_back(line.get());
    }
    return line;
}

TtyLine::~TtyLine() {
    {
        std::lock_guard<std::mutex> lock(live_mutex);
        auto& lines = live_lines();
        lines.erase(std::remove(lines.begin(), lines.end(), this), lines.end());
    }
    flush();
    restore();
    if (fd_ >= 0) ::close(fd_);
    if (!lock_file_.empty()) unlink(lock_file_.c_str());
}

void TtyLine::restore() {
    if (restored_ || fd_ < 0) return;
    restored_ = true;
    termios back = original_;
    back.c_cflag &= ~tcflag_t(HUPCL); // DTR stays as the program left it
    tcsetattr(fd_, TCSANOW, &back);
}

void TtyLine::commit() {
    if (fd_ >= 0) tcsetattr(fd_, TCSANOW, &current_);
}

void TtyLine::set_format(const LineFormat& format) {
    if (format.baud != 0) frame_ns_ = frame_bits(format) * ns_per_s / format.baud;
    speed_t speed = speed_for(format.baud);
    cfsetispeed(&current_, speed);
    cfsetospeed(&current_, speed);
    current_.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
    current_.c_cflag &= ~tcflag_t(CMSPAR);
#endif
    tcflag_t size = CS8;
    for (const auto& d : data_bit_flags) {
        if (d.bits == format.data_bits) size = d.flag;
    }
    current_.c_cflag |= size;
    switch (format.parity) {
    case 'O': current_.c_cflag |= PARENB | PARODD; break;
    case 'E': current_.c_cflag |= PARENB; break;
#ifdef CMSPAR
    case 'M': current_.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': current_.c_cflag |= PARENB | CMSPAR; break;
#endif
    default: break;
    }
    if (format.stop_bits == 2) current_.c_cflag |= CSTOPB;
    commit();
}

void TtyLine::set_modem_control(bool dtr, bool rts) {
    modem_control_set_ = true;
    dtr_ = dtr;
    rts_ = rts;
    apply_modem_control();
}

void TtyLine::apply_modem_control() {
    int bits = 0;
    if (fd_ < 0 || !modem_control_set_) return;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return; // a pty has no modem lines
    bits = dtr_ ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
    bits = rts_ ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
    ioctl(fd_, TIOCMSET, &bits);
}

// A device that went away reads as a line with no carrier, no DSR and no CTS.
uint8_t TtyLine::modem_status_inputs() {
    if (fd_ < 0) return 0;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return 0x10 | 0x20 | 0x80;
    uint8_t inputs = 0;
    if (bits & TIOCM_CTS) inputs |= 0x10;
    if (bits & TIOCM_DSR) inputs |= 0x20;
    if (bits & TIOCM_RNG) inputs |= 0x40;
    if (bits & TIOCM_CAR) inputs |= 0x80;
    return inputs;
}

void TtyLine::fill() {
    if (fd_ < 0 || block_left() > 0) return; // read only when the last bytes are all taken
    in_.resize(read_chunk);
    const ssize_t n = read(fd_, in_.data(), in_.size());
    const int error = errno;
    in_.resize(n > 0 ? size_t(n) : 0);
    hand_over_block(in_.data(), in_.data() + in_.size());
    // In raw mode without blocking a live device with nothing to give says EAGAIN; 0 is a hang-up.
    if (n == 0 || (n < 0 && device_lost(error))) went_away();
}

int TtyLine::peek_received() {
    fill();
    return block_left() > 0 ? *block_next() : -1;
}

void TtyLine::take_received() {
    skip_block_byte();
}

int TtyLine::receive() {
    fill();
    if (block_left() == 0) return -1;
    const uint8_t byte = *block_next();
    skip_block_byte();
    return byte;
}

// A device that went away takes everything, and drops it, so the program never stalls on it.
bool TtyLine::ready_to_send() {
    flush();
    queued_frames_over_ = 0;
    if (out_.size() >= send_room) return false;
    int queued = 0;
    // A device that cannot say how much it holds (a failed TIOCOUTQ, a device gone) is not held
    // back on that account, so THR is never held for ever.
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return true;
    queued_frames_over_ = queued + int(out_.size()) - max_queued_frames;
    return queued_frames_over_ <= 0;
}

void TtyLine::send(uint8_t byte) {
    if (fd_ < 0) return;
    out_.push_back(byte);
    flush();
}

void TtyLine::flush() {
    if (out_.empty() || fd_ < 0) return;
    const ssize_t n = write(fd_, out_.data(), out_.size());
    if (n > 0) out_.erase(out_.begin(), out_.begin() + n);
    if (n < 0 && device_lost(errno)) went_away();
}

void TtyLine::went_away() {
    ::close(fd_); // the flock goes with it; the UUCP lock file stays, the device is still ours
    fd_ = -1;
    in_.clear();
    hand_over_block(nullptr, nullptr);
    out_.clear();
    next_reopen_ns_ = clock_() + reopen_every_ns;
    notices_ += "the serial device " + shown_path(path_) + " went away at " + time_of_day() + "\n";
}

void TtyLine::try_reopen(int64_t now_ns) {
    next_reopen_ns_ = now_ns + reopen_every_ns;
    termios found{};
    std::string error;
    const int fd = open_device(path_, found, error);
    if (fd < 0) return;
    fd_ = fd;
    restored_ = false;
    commit();
    apply_modem_control();
    notices_ += "the serial device " + shown_path(path_) + " came back at " + time_of_day() + "\n";
}

void TtyLine::service(int64_t now_ns) {
    now_ns_ = now_ns;
    if (fd_ < 0) {
        if (now_ns >= next_reopen_ns_) try_reopen(now_ns);
        return;
    }
    flush();
    fill();
}

// A hung-up device is always readable: before the machine sleeps on it, a look at poll's verdict
// (and a read, which may still find bytes) tells a device that went away from a quiet one.
void TtyLine::add_wait(WaitSet& wait) {
    if (fd_ >= 0 && block_left() == 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            fill();
            if (fd_ >= 0 && block_left() == 0) went_away();
        }
    }
    if (fd_ < 0) {
        wait.due_at(next_reopen_ns_);
        return;
    }
    if (block_left() == 0) wait.readable(fd_);
    if (!out_.empty()) wait.writable(fd_);
    // A queue the device is working off: look again once enough of it has gone on the wire.
    if (queued_frames_over_ > 0) wait.due_at(now_ns_ + queued_frames_over_ * frame_ns_);
}

std::string TtyLine::take_notices() {
    std::string notices;
    notices.swap(notices_);
    return notices;
}

} // namespace pc
