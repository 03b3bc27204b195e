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
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/line.h"

namespace pc {

class TtyLine : public Line {
  public:
    // Opens and locks path; nullptr with error naming the device and the reason.
    static std::unique_ptr<TtyLine> open(const std::string& path, std::string& error);
    ~TtyLine() override;
    TtyLine(const TtyLine&) = delete;
    TtyLine& operator=(const TtyLine&) = delete;

    int peek_received() override;
    void take_received() override;
    bool ready_to_send() override;
    void send(uint8_t byte) override;
    void set_format(const LineFormat& format) override;
    void set_modem_control(bool dtr, bool rts) override;
    void service(int64_t now_ns) override;
    void add_wait(WaitSet& wait) override;
    uint8_t modem_status_inputs() override;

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

    std::string path_;
    int fd_ = -1;
    std::string lock_file_;
    termios original_{};
    termios current_{};
    bool restored_ = false;
    std::vector<uint8_t> in_;
    size_t in_pos_ = 0;
    std::vector<uint8_t> out_;
};

} // namespace pc
