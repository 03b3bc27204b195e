// The terminal the person sits at, and writing to it.
//
// A full-screen program takes its screen and keyboard from standard input and output when both
// are the terminal, and from /dev/tty (the process's controlling terminal) when either is
// redirected, so `navigor com1 >out.txt` still shows the screen and the end of a piped standard
// input is not the terminal going away. With no controlling terminal there is none to take.
#pragma once

#include <cstddef>
#include <string>

namespace pc {

class TerminalDevice {
  public:
    TerminalDevice() = default;
    ~TerminalDevice();
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // Finds the terminal (once; later calls give the first answer); false when there is none.
    bool open();
    // Why there is none, for the person.
    const std::string& why_none() const { return why_none_; }
    // Its input and output; -1 until open() found it.
    int in_fd() const { return in_fd_; }
    int out_fd() const { return out_fd_; }
    // Where words for the person go: the terminal, or standard output when there is none.
    int person_fd();

  private:
    bool tried_ = false;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int tty_fd_ = -1; // /dev/tty when it was opened
    std::string why_none_;
};

} // namespace pc
