// A real serial device as a line, through termios.
//
// Opened with O_NOCTTY (it must not become our controlling terminal) and O_NONBLOCK (a device
// without carrier must not hang the open), then locked: flock, and the UUCP lock file
// /var/lock/LCK..name (with the PID in ten columns) where that directory is writable; a lock file
// whose process has gone is stale and replaced. The device is put into raw mode (VMIN 1,
// VTIME 0) with HUPCL off, so leaving the program does not hang up.
//
// The settings are kept as original / current, with one commit point: the UART's divisor and
// line control become speed, data bits, parity and stop bits; its DTR and RTS become the
// device's. At the end the original settings come back (without HUPCL, so closing does not drop
// DTR), and DTR and RTS stay as the program left them.
//
// A device can go away under the program: a USB adapter pulled, the far side of a pty closed. A
// read of 0, a read or write error other than EAGAIN/EINTR, or a hang-up or error found by poll
// marks it gone: it is closed and no longer polled (polling it would find it readable for ever),
// its modem-status inputs read as a line without carrier (DCD, DSR and CTS low), bytes sent to it
// are dropped. The UUCP lock file stays: the device is still ours. At most once a second, on the
// clock the line is given, the same path is opened again; when that works, the device gets the
// current format and modem-control lines and the line goes on, as a replugged adapter should.
// Both events become notices for the user ("the serial device PATH went away at HH:MM:SS").
//
// The UART paces what it sends at the programmed speed, as the kernel does. THR is also held while
// the device's output queue (TIOCOUTQ) holds more than a few frames, which happens only when the
// device goes slower than asked, so the program never queues more than the wire carries; a device
// that cannot say how much it holds is not held back on that account.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/line.h"

namespace pc {

class TtyLine : public Line {
  public:
    static constexpr const char* default_lock_dir = "/var/lock";

    // Opens and locks path; nullptr with error naming the device and the reason. clock is the
    // machine's (nanoseconds); it times the attempts to open a device that went away. The UUCP
    // lock file goes into lock_dir when that is writable (tests give a scratch folder).
    static std::unique_ptr<TtyLine> open(const std::string& path, std::string& error,
                                         std::function<int64_t()> clock = {},
                                         const std::string& lock_dir = default_lock_dir);
    ~TtyLine() override;
    TtyLine(const TtyLine&) = delete;
    TtyLine& operator=(const TtyLine&) = delete;

    int peek_received() override;
    void take_received() override;
    int receive() override;
    bool ready_to_send() override;
    void send(uint8_t byte) override;
    void set_format(const LineFormat& format) override;
    void set_modem_control(bool dtr, bool rts) override;
    void service(int64_t now_ns) override;
    void add_wait(WaitSet& wait) override;
    uint8_t modem_status_inputs() override;
    std::string take_notices() override;

    // The device went away and has not come back yet.
    bool gone() const { return fd_ < 0; }
    // How long a device that went away is left alone before the next attempt to open it.
    static constexpr int64_t reopen_every_ns = 1'000'000'000;

    const std::string& lock_file() const { return lock_file_; } // "" when none was made
    // The settings as last committed (a driver may keep less: a pty always has CS8, no PARENB).
    const termios& settings() const { return current_; }
    // Puts the original settings back; safe to call more than once.
    void restore();

    // The termios speed for a rate (the nearest standard one).
    static speed_t speed_for(unsigned baud);

  private:
    TtyLine() = default;
    void commit();
    void fill();
    void flush();
    void went_away();
    void try_reopen(int64_t now_ns);
    void apply_modem_control();

    std::string path_;
    int fd_ = -1;
    std::function<int64_t()> clock_;
    int64_t next_reopen_ns_ = 0;
    std::string notices_;
    bool modem_control_set_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    std::string lock_file_;
    termios original_{};
    termios current_{};
    bool restored_ = false;
    std::vector<uint8_t> in_; // the last block read; the UART takes its bytes (hand_over_block)
    std::vector<uint8_t> out_;
    // Frames the device's output queue held beyond what may wait there, at the last look.
    int queued_frames_over_ = 0;
    int64_t frame_ns_ = frame_bits(LineFormat{}) * int64_t(1'000'000'000) / LineFormat{}.baud;
    int64_t now_ns_ = 0;
};

} // namespace pc
