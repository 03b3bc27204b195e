// The virtual PC: its device models, its clock and its front end.
//
// There is one current machine at a time; the requests of platform/pc.h act on it. Every request
// begins with Machine::request(), which takes what the front end has for the machine (keys, mouse
// reports, signals), delivers the timer ticks that are due, lets the I/O ports run their lines and
// interrupts, and runs a pending break. Requests that find nothing report an idle poll; a program
// that keeps finding nothing is put to sleep in the front end until something is due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/wait_set.h"

namespace pc {

class FrontEnd;
class TextVideo;
class Console;
class Keyboard;
class MouseDriver;
class Interrupts;
class DosFiles;
class IoPorts;

class Machine {
  public:
    explicit Machine(FrontEnd& front);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine& current();

    FrontEnd& front();
    TextVideo& video();
    Console& console();
    Keyboard& keyboard();
    MouseDriver& mouse();
    Interrupts& interrupts();
    DosFiles& files();
    IoPorts& io();

    // The machine's clock: the front end's (monotonic, or virtual in tests).
    int64_t now_ns();

    // ---- What the front end gives the machine (between requests, from poll_input or sleep).
    void key_arrived(uint16_t keystroke);              // scan code high, character low
    void shift_state(uint8_t flags);                   // the keyboard's shift byte as last reported
    void mouse_report(int x, int y, uint16_t buttons); // virtual pixels (8 per cell), clamped
    void break_signal();                               // Ctrl-Break, or SIGINT/SIGTERM/SIGHUP

    // ---- What the front end shows: the shown page as text memory holds it (a shown mouse
    // pointer included), the cursor of page 0, and a count that changes with every change of any
    // of them, so a front end can tell whether to render.
    struct ShownCell {
        uint8_t ch;
        uint8_t attr;
    };
    ShownCell shown_cell(int row, int col);
    int shown_page();
    int cursor_row();
    int cursor_col();
    uint64_t screen_generation();

    // The start of every request of the program.
    void request();
    // A request that made progress (took a key, wrote output, moved a byte) or found something.
    void note_activity();
    // A polling request that found nothing; waits_on_ticks when the program waits for the clock.
    void note_idle_poll(bool waits_on_ticks = false);
    // A line status read that found THR still full: the program waits for a frame to end.
    void note_send_wait();
    // How many polling requests in a row have found nothing (since the last activity), and
    // whether the program waited for the clock meanwhile.
    int idle_run() const;
    bool waits_on_ticks() const;

    // ---- Standard output and error.
    // The first use of the screen, the keyboard or the mouse: calls front().start_screen once.
    void use_screen();
    // Handle 1 or 2: to the real streams before the screen is in use; afterwards standard output
    // goes to the console (in text mode: an LF arrives there as CR LF) and standard error is kept
    // for the front end to show at the end.
    void write_std(int handle, const void* bytes, size_t count);
    // Standard error written since the screen came into use (bounded: the first 64 KB).
    const std::string& pending_stderr() const;
    // The run of standard-output bytes the console took since the program's last request that was
    // not a standard-output write (the last 4 KB of it): what the program printed at its very end,
    // such as its closing message after the map is saved. The terminal front end prints it on the
    // normal screen after restoring the terminal. Empty while output still goes to the real stdout.
    const std::string& closing_output() const;

    // The bell: the console's BEL and a keystroke that finds the keyboard queue full.
    void ring_bell();
    int bell_count() const;

    // The start of a standard-output write (like request(), but it continues closing_output).
    void stdout_request();
    // The break raised now, inside the current request (a Ctrl-C taken from the keyboard queue).
    void raise_break_now();

  private:
    // The clock, the input, the ticks, the lines and a pending break, all at once.
    void look_at_everything();
    // The program was found waiting: sleep until something is due.
    void sleep_until_due();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pc
