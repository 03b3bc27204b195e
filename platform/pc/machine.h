// The virtual PC: its device models, its clock and its front end.
//
// There is one current machine at a time; the requests of platform/pc.h act on it. Every request
// begins with Machine::request(). Every few requests (as many as the front end allows; at every
// one for the headless harness) that is a look at everything: what the front end has for the
// machine (keys, mouse reports, signals), the timer ticks that are due, the I/O ports with their
// lines and interrupts, and a pending break. In between, a request costs a countdown and a
// compare, so the requests a program makes for every received byte stay cheap. Requests that find
// nothing report an idle poll; a program that keeps finding nothing is put to sleep in the front
// end until something is due.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/idle_detector.h"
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

    // The machine as freshly made on the same front end, in the memory it already has: a harness
    // that runs a program over and over starts each run on a machine like a new one, without
    // making one. Its devices go and come back (open files are closed, lines dropped); it stays
    // the current machine. The screen and its console are kept as they are when nothing reached
    // them since they were made (the screen never came into use, video() and console() were not
    // called): they are as new, and making them is a large part of a restart.
    void restart();

    static Machine& current() {
        assert(current_machine_ &&
               "no machine: a front end must create one before the program runs");
        return *current_machine_;
    }

    // The devices, reached at every request without a detour.
    FrontEnd& front() { return *devices_.front; }
    TextVideo& video() {
        screen_reached_ = true;
        return *devices_.video;
    }
    // Looking at the screen leaves it as it was: no mark.
    const TextVideo& video() const { return *devices_.video; }
    Console& console() {
        screen_reached_ = true;
        return *devices_.console;
    }
    Keyboard& keyboard() { return *devices_.keyboard; }
    MouseDriver& mouse() { return *devices_.mouse; }
    Interrupts& interrupts() { return *devices_.interrupts; }
    DosFiles& files() { return *devices_.files; }
    IoPorts& io() { return *devices_.io; }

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
    void request() {
        closing_cut_ = true;
        stdout_request();
    }
    // A request that made progress (took a key, wrote output, moved a byte) or found something.
    void note_activity() { idle_.activity(); }
    // A polling request that found nothing; waits_on_ticks when the program waits for the clock.
    void note_idle_poll(bool waits_on_ticks = false) {
        if (idle_.idle_poll(waits_on_ticks)) found_waiting();
    }
    // A line status read that found THR still full: the program waits for a frame to end.
    void note_send_wait() {
        if (idle_.send_wait()) found_waiting();
    }
    // How many polling requests in a row have found nothing (since the last activity), and
    // whether the program waited for the clock meanwhile.
    int idle_run() const { return idle_.idle_run(); }
    bool waits_on_ticks() const { return idle_.waits_on_ticks(); }

    // ---- Standard output and error.
    // The first use of the screen, the keyboard or the mouse: calls front().start_screen once.
    void use_screen() {
        if (!screen_started_) start_screen();
    }
    bool screen_started() const { return screen_started_; }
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

    // request() in two steps, for requests that keep the common path short (platform/pc/request.h):
    // true when nothing more is to be done before the request's own work; otherwise
    // finish_request_opening() does the look that is due.
    bool open_quick_request() {
        closing_cut_ = true;
        return --requests_until_look_ > 0;
    }
    void finish_request_opening() {
        if (requests_until_look_ <= 0) look_when_due();
    }
    // The start of a standard-output write (like request(), but it continues closing_output).
    void stdout_request() {
        if (--requests_until_look_ <= 0) look_when_due();
    }
    // The break raised now, inside the current request (a Ctrl-C taken from the keyboard queue).
    void raise_break_now();

  private:
    // While the look runs, the handlers it runs make requests of their own: they never look.
    static constexpr int looking = 1 << 30;

    // The countdown ran out: look, unless this is a hardware handler's own request.
    [[gnu::noinline]] void look_when_due();
    // The clock, the input, the ticks, the lines and a pending break, all at once.
    void look_at_everything();
    // The program has been found waiting: look once more, then sleep in the front end.
    [[gnu::noinline]] void found_waiting();
    void start_screen();
    // The devices of impl_, reached without a detour at every request.
    void take_devices();

    static inline Machine* current_machine_ = nullptr;

    struct Devices {
        FrontEnd* front;
        TextVideo* video;
        Console* console;
        Keyboard* keyboard;
        MouseDriver* mouse;
        Interrupts* interrupts;
        DosFiles* files;
        IoPorts* io;
    };
    Devices devices_{};

    // Requests left before the next look; 0 or less looks at the next request.
    int requests_until_look_ = 0;
    int requests_per_look_ = 1;
    // A request other than a standard-output write came since the console last took output, so
    // the run of closing output begins afresh with the next write.
    bool closing_cut_ = false;
    bool screen_started_ = false;
    // video() or console() was called since the screen was last made (see restart).
    bool screen_reached_ = false;
    IdleDetector idle_;

    // The text video and the console on it, apart from the other devices so a restart can keep
    // them; made before and gone after them.
    struct Screen;
    std::unique_ptr<Screen> screen_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pc
