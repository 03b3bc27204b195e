// The terminal front end (see front_end.h): the machine's requests meet the terminal's parts.
#include "platform/terminal/front_end.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/pc/host_io.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/mouse_driver.h"
#include "platform/terminal/closing_text.h"
#include "platform/terminal/curses_screen.h"
#include "platform/terminal/early_output.h"
#include "platform/terminal/frame_diff.h"
#include "platform/terminal/input_pump.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_device.h"

namespace pc {

namespace {

constexpr int64_t ns_per_ms = 1'000'000;
constexpr int64_t never = WaitSet::never;
// At most one frame every 16 ms, however fast the program writes.
constexpr int64_t frame_ns = 16 * ns_per_ms;
// A busy program looks at the terminal's input this often; an idle one is woken by it at once.
constexpr int64_t input_check_ns = 1 * ns_per_ms;
// A busy program looks at the clock, the input and the lines once in this many requests: some
// microseconds at most, far below anything a user or a line can notice.
constexpr int requests_between_looks = 256;

constexpr char mouse_reports_on[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char mouse_reports_off[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

bool utf8_codeset() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Wide characters need a UTF-8 character type, even when the environment says C: without it every
// glyph beyond ASCII comes out blank. Only LC_CTYPE changes, so numbers are printed as before.
void choose_utf8_locale() {
    if (std::setlocale(LC_CTYPE, "") && utf8_codeset()) return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The machine as the input pump's target; mouse reports in its virtual pixels.
class MachineInput final : public InputTarget {
  public:
    explicit MachineInput(Machine& m) : m_(m) {}
    bool keyboard_full() override { return m_.keyboard().full(); }
    void key_arrived(uint16_t keystroke) override { m_.key_arrived(keystroke); }
    void shift_state(uint8_t flags) override { m_.shift_state(flags); }
    void mouse_report(int col, int row, uint16_t buttons) override {
        m_.mouse_report(col * MouseDriver::cell_px, row * MouseDriver::cell_px, buttons);
    }
    bool mouse_report_seen() override { return m_.mouse().report_seen(); }
    void bell() override { m_.ring_bell(); }

  private:
    Machine& m_;
};

class TerminalFrontEnd final : public FrontEnd {
  public:
    TerminalFrontEnd() : early_(isatty(STDOUT_FILENO) != 0) { terminal_signals::install(); }
    ~TerminalFrontEnd() override { end_screen(); }

    int64_t now_ns() override { return monotonic_ns(); }
    int requests_per_service() const override { return requests_between_looks; }
    void start_screen(Machine& m) override;
    void poll_input(Machine& m) override;
    void sleep(Machine& m, const WaitSet& wait) override;
    void bell() override {
        if (screen_.is_open()) screen_.bell();
    }
    void write_real(int handle, const void* bytes, size_t count) override;
    int read_real_stdin() override;
    void finish(Machine& m, int status) override;

  private:
    void release(const EarlyOutput::Release& r);
    bool handle_signals(Machine& m, terminal_signals::Taken taken);
    void read_input(Machine& m, int64_t now);
    bool deliver(Machine& m, int64_t now);
    void input_closed(Machine& m);
    bool render_due(Machine& m) const;
    void maybe_render(Machine& m, int64_t now);
    void render(Machine& m, int64_t now);
    void render_too_small();
    void place_cursor(Machine& m);
    void resize(Machine& m);
    void end_screen();

    TerminalDevice terminal_;
    EarlyOutput early_;
    CursesScreen screen_;
    termios saved_modes_{};
    bool have_modes_ = false;
    bool stdin_ended_ = false;

    // Input.
    bool input_open_ = true;
    int64_t next_look_ns_ = 0; // on the coarse clock
    InputPump pump_;

    // Output: what the terminal shows now.
    bool too_small_ = false;
    bool redraw_ = true;
    uint64_t rendered_generation_ = 0;
    int64_t last_render_ns_ = 0;
    Frame shown_;
    Frame next_;
    std::vector<CellRun> changes_;
};

// ---- Before the screen ------------------------------------------------------------------------

void TerminalFrontEnd::release(const EarlyOutput::Release& r) {
    if (r.bytes.empty()) return;
    const int fd = r.sink == EarlyOutput::Sink::terminal ? terminal_.person_fd() : STDOUT_FILENO;
    write_all(fd, r.bytes.data(), r.bytes.size());
}

void TerminalFrontEnd::write_real(int handle, const void* bytes, size_t count) {
    if (handle == 2) {
        release(early_.before_stderr());
        write_all(STDERR_FILENO, bytes, count);
        return;
    }
    release(early_.write(std::string_view(static_cast<const char*>(bytes), count)));
}

int TerminalFrontEnd::read_real_stdin() {
    // Once the screen is in use the terminal's input is the keyboard's.
    if (screen_.is_open()) return -1;
    release(early_.question());
    if (stdin_ended_) return -1;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal_signals::wake_fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) break;
        const terminal_signals::Taken taken = terminal_signals::take(fds[1].revents != 0);
        if (taken.break_signal) {
            // The break ends a read of standard input, as DOS checks for it there.
            Machine& m = Machine::current();
            m.break_signal();
            m.request();
        }
        if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        unsigned char byte = 0;
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;
    }
    stdin_ended_ = true;
    return -1;
}

// ---- The screen -------------------------------------------------------------------------------

void TerminalFrontEnd::start_screen(Machine& m) {
    if (!terminal_.open()) {
        throw std::runtime_error("no terminal to show the screen on: standard input or output is "
                                 "not one, and /dev/tty cannot be opened (" +
                                 terminal_.why_none() + ")");
    }
    release(early_.before_screen());
    choose_utf8_locale();
    have_modes_ = tcgetattr(terminal_.in_fd(), &saved_modes_) == 0;
    screen_.open(terminal_.in_fd(), terminal_.out_fd());
    early_.screen_taken();

    screen_.clear();
    screen_.show();
    write_all(terminal_.out_fd(), mouse_reports_on, sizeof mouse_reports_on - 1);
    terminal_signals::arm_emergency_restore(terminal_.out_fd(), terminal_.in_fd(),
                                            have_modes_ ? &saved_modes_ : nullptr,
                                            mouse_reports_off + screen_.restore_bytes());

    too_small_ = screen_.rows() < screen_rows || screen_.cols() < screen_cols;
    redraw_ = true;
    next_look_ns_ = 0;
    render(m, now_ns());
}

void TerminalFrontEnd::place_cursor(Machine& m) {
    const int row = m.cursor_row();
    const int col = m.cursor_col();
    // The cursor of page 0, hidden while another page is shown or when the program moved it off
    // the screen (the PC's way of hiding it).
    const bool visible =
        m.shown_page() == 0 && row >= 0 && row < screen_rows && col >= 0 && col < screen_cols;
    screen_.place_cursor(visible, row, col);
}

bool TerminalFrontEnd::render_due(Machine& m) const {
    return screen_.is_open() && (redraw_ || m.screen_generation() != rendered_generation_);
}

void TerminalFrontEnd::maybe_render(Machine& m, int64_t now) {
    if (render_due(m) && now - last_render_ns_ >= frame_ns) render(m, now);
}

void TerminalFrontEnd::render(Machine& m, int64_t now) {
    last_render_ns_ = now;
    rendered_generation_ = m.screen_generation();
    if (too_small_) {
        if (redraw_) render_too_small();
        redraw_ = false;
        return;
    }
    for (int row = 0; row < screen_rows; ++row) {
        for (int col = 0; col < screen_cols; ++col) next_.at(row, col) = m.shown_cell(row, col);
    }
    if (redraw_) screen_.clear(); // also what lies beyond 80 x 25 on a larger terminal
    frame_changes(shown_, next_, redraw_, changes_);
    for (const CellRun& run : changes_) {
        for (int col = run.col; col < run.col + run.length; ++col)
            screen_.put(run.row, col, next_.at(run.row, col));
    }
    shown_ = next_;
    redraw_ = false;
    place_cursor(m);
    screen_.show();
}

void TerminalFrontEnd::render_too_small() {
    screen_.clear();
    char text[160];
    std::snprintf(text, sizeof text,
                  "This terminal has %d x %d cells; Navigor needs at least %d x %d. "
                  "Please make it larger.",
                  screen_.cols(), screen_.rows(), screen_cols, screen_rows);
    screen_.put_text(0, 0, text);
    screen_.place_cursor(false);
    screen_.show();
}

void TerminalFrontEnd::resize(Machine& m) {
    winsize size{};
    if (ioctl(terminal_.out_fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        screen_.resize(size.ws_row, size.ws_col);
    too_small_ = screen_.rows() < screen_rows || screen_.cols() < screen_cols;
    redraw_ = true;
    render(m, now_ns());
}

void TerminalFrontEnd::end_screen() {
    if (!screen_.is_open()) return;
    terminal_signals::disarm_emergency_restore();
    write_all(terminal_.out_fd(), mouse_reports_off, sizeof mouse_reports_off - 1);
    screen_.close();
}

void TerminalFrontEnd::finish(Machine& m, int) {
    if (screen_.is_open()) {
        end_screen();
        const std::string text = terminal_closing_text(m.closing_output());
        write_all(terminal_.person_fd(), text.data(), text.size());
    } else {
        release(early_.ended());
    }
    const std::string& err = m.pending_stderr();
    write_all(STDERR_FILENO, err.data(), err.size());
}

// ---- Input ------------------------------------------------------------------------------------

// True when the break came: the program must not sleep through it.
bool TerminalFrontEnd::handle_signals(Machine& m, terminal_signals::Taken taken) {
    if (taken.break_signal) m.break_signal();
    if (taken.resize && screen_.is_open()) resize(m);
    return taken.break_signal;
}

void TerminalFrontEnd::input_closed(Machine& m) {
    // The terminal went away (a hangup without the signal, or the end of its input): as SIGHUP.
    if (!input_open_) return;
    input_open_ = false;
    m.break_signal();
}

void TerminalFrontEnd::read_input(Machine& m, int64_t now) {
    if (!input_open_) return;
    MachineInput target(m);
    const int fd = terminal_.in_fd();
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 0) <= 0) break;
        if (in.revents & POLLIN) {
            uint8_t bytes[4096];
            const ssize_t n = ::read(fd, bytes, sizeof bytes);
            if (n > 0) {
                pump_.feed(bytes, size_t(n), now, target);
                if (size_t(n) < sizeof bytes) break;
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        }
        input_closed(m);
        break;
    }
    pump_.flush(now, target);
}

// True when the machine was given something.
bool TerminalFrontEnd::deliver(Machine& m, int64_t now) {
    MachineInput target(m);
    const bool delivered = pump_.deliver(now, target);
    // Input is news for a program that was found waiting: it must look again before it sleeps,
    // or it would sleep on with the key unseen in the queue.
    if (delivered) m.note_activity();
    return delivered;
}

// Every request of the program comes here first, so the common case costs a flag test and a read
// of the coarse clock (a few nanoseconds): the terminal's input, a held Esc and the next frame are
// looked at once a millisecond at most, which a clock tick of a few milliseconds rounds up to the
// tick. A change of the screen is noticed here too: the machine calls poll_input right after
// screen_changed.
void TerminalFrontEnd::poll_input(Machine& m) {
    handle_signals(m, terminal_signals::take());
    if (!screen_.is_open()) return; // before the screen, the terminal's input is standard input
    const int64_t coarse = monotonic_ns(true);
    if (coarse < next_look_ns_) {
        if (pump_.pending()) deliver(m, coarse);
        return;
    }
    next_look_ns_ = coarse + input_check_ns;
    const int64_t now = now_ns();
    read_input(m, now);
    deliver(m, now);
    maybe_render(m, now);
}

void TerminalFrontEnd::sleep(Machine& m, const WaitSet& wait) {
    const bool screen = screen_.is_open();
    bool woke = handle_signals(m, terminal_signals::take());
    int64_t now = now_ns();
    if (screen) {
        read_input(m, now);
        woke = deliver(m, now) || woke;
        maybe_render(m, now);
    }
    if (woke) return;

    int64_t deadline = wait.earliest_ns(); // a frame on the wire ends on time
    if (screen) {
        deadline = std::min(deadline, pump_.due_ns());
        if (render_due(m)) deadline = std::min(deadline, last_render_ns_ + frame_ns);
    }

    std::vector<pollfd> fds;
    fds.push_back(pollfd{terminal_signals::wake_fd(), POLLIN, 0});
    fds.push_back(pollfd{screen && input_open_ ? terminal_.in_fd() : -1, POLLIN, 0});
    for (int fd : wait.read_fds) fds.push_back(pollfd{fd, POLLIN, 0});
    for (int fd : wait.write_fds) fds.push_back(pollfd{fd, POLLOUT, 0});
    timespec span{};
    if (deadline != never) {
        const int64_t left = std::max<int64_t>(0, deadline - now);
        span.tv_sec = left / 1'000'000'000;
        span.tv_nsec = left % 1'000'000'000;
    }
    ::ppoll(fds.data(), fds.size(), deadline == never ? nullptr : &span, nullptr);

    handle_signals(m, terminal_signals::take(fds[0].revents != 0));
    if (!screen_.is_open()) return;
    now = now_ns();
    read_input(m, now);
    deliver(m, now);
    maybe_render(m, now);
}

} // namespace

std::unique_ptr<FrontEnd> make_terminal_front_end() {
    return std::make_unique<TerminalFrontEnd>();
}

} // namespace pc
