// The terminal front end (see terminal_front_end.h). The only file that includes curses: its macros
// (refresh, erase, move, timeout ...) collide with ordinary names, so it is included last.
#include "platform/terminal/front_end.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/mouse_driver.h"
#include "platform/terminal/closing_text.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/signals.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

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
constexpr int requests_between_looks = 64;
// A change of the mouse buttons waits this long for the program to read the one before, so a
// click that arrives in one piece is seen pressed before it is seen released.
constexpr int64_t button_wait_ns = 100 * ns_per_ms;
// What arrived but the full keyboard queue cannot take yet (a paste, say).
constexpr size_t max_pending_events = 4096;

constexpr char mouse_reports_on[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char mouse_reports_off[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// PC colour numbers (1 blue, 4 red) to curses' (1 red, 4 blue); the bright ones add 8.
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// With 8 colours, 64 combinations in the pairs 1 to 63 (pair 0 is the terminal's own and cannot
// be changed): black on light grey has no pair, it is light grey on black reversed.
short eight_colour_pair(int fg, int bg) {
    const int index = fg + 8 * bg;
    constexpr int black_on_grey = 0 + 8 * 7;
    if (index == black_on_grey) return 0;
    return short(index < black_on_grey ? index + 1 : index);
}

int64_t clock_ns(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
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
            return; // the stream is gone; there is nobody left to tell
        }
    }
}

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

// The terminal's capability string, or "" when it has none.
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return "";
    return s;
}

class TerminalFrontEnd final : public FrontEnd {
  public:
    TerminalFrontEnd() { terminal_signals::install(); }
    ~TerminalFrontEnd() override { end_screen(); }

    int64_t now_ns() override { return clock_ns(CLOCK_MONOTONIC); }
    int requests_per_service() const override { return requests_between_looks; }
    void start_screen(Machine& m) override;
    void poll_input(Machine& m) override;
    void sleep(Machine& m, const WaitSet& wait) override;
    void bell() override {
        if (screen_) beep();
    }
    void write_real(int handle, const void* bytes, size_t count) override {
        write_all(handle == 2 ? STDERR_FILENO : STDOUT_FILENO, bytes, count);
    }
    int read_real_stdin() override;
    void finish(Machine& m, int status) override;

  private:
    enum class Colours { sixteen, eight_and_bold, none };

    bool handle_signals(Machine& m, terminal_signals::Taken taken);
    void read_input(Machine& m, int64_t now);
    void queue_events(Machine& m);
    bool deliver(Machine& m, int64_t now);
    void input_closed(Machine& m);
    bool render_due(Machine& m) const;
    void maybe_render(Machine& m, int64_t now);
    void render(Machine& m, int64_t now);
    void render_too_small();
    void draw_cell(int row, int col, Machine::ShownCell cell);
    void place_cursor(Machine& m);
    void init_colours();
    void resize(Machine& m);
    void end_screen();

    bool screen_ = false;
    SCREEN* curses_screen_ = nullptr;
    termios saved_modes_{};
    bool have_modes_ = false;
    Colours colours_ = Colours::none;
    bool stdin_ended_ = false;

    // Input.
    bool input_open_ = true;
    int64_t next_look_ns_ = 0; // on the coarse clock
    KeyDecoder decoder_;
    std::vector<InputEvent> decoded_;
    std::deque<InputEvent> pending_;
    uint16_t delivered_buttons_ = 0;
    bool unseen_button_change_ = false;
    int64_t button_wait_since_ns_ = never;

    // Output: what the terminal shows now.
    bool too_small_ = false;
    bool redraw_ = true;
    uint64_t rendered_generation_ = 0;
    int64_t last_render_ns_ = 0;
    std::array<Machine::ShownCell, 25 * 80> shown_{};
    int cursor_visibility_ = -1;
};

// ---- The screen -------------------------------------------------------------------------------

void TerminalFrontEnd::start_screen(Machine& m) {
    choose_utf8_locale();
    have_modes_ = tcgetattr(STDIN_FILENO, &saved_modes_) == 0;
    // newterm, unlike initscr, returns an error instead of ending the process.
    curses_screen_ = newterm(nullptr, stdout, stdin);
    if (!curses_screen_) {
        const char* term = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot use this terminal as the screen (TERM=") +
                                 (term ? term : "") + ")");
    }
    set_term(curses_screen_);
    // raw, not cbreak: Ctrl-C, Ctrl-S and Ctrl-Z are keys of the PC, not the terminal's.
    raw();
    nonl(); // Enter is CR, as on the PC
    noecho();
    nodelay(stdscr, TRUE);
    // The decoder reads the terminal's bytes itself, so ncurses neither reads nor waits for keys.
    keypad(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    // ncurses would cut a refresh short whenever input is waiting, and with nobody calling getch
    // the rest of the frame would wait for the next change.
    typeahead(-1);
    set_escdelay(25);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE); // scrolling text is sent as a scroll, not as every row again
    init_colours();
    screen_ = true;

    erase();
    refresh();
    write_all(STDOUT_FILENO, mouse_reports_on, sizeof mouse_reports_on - 1);
    const std::string restore = std::string(mouse_reports_off) + capability("sgr0") +
                                capability("cnorm") + capability("rmcup");
    terminal_signals::arm_emergency_restore(have_modes_ ? &saved_modes_ : nullptr, restore);

    too_small_ = LINES < screen_rows || COLS < screen_cols;
    redraw_ = true;
    next_look_ns_ = 0;
    render(m, now_ns());
}

void TerminalFrontEnd::init_colours() {
    colours_ = Colours::none;
    if (!has_colors() || start_color() != OK) return;
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
        colours_ = Colours::sixteen;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 16; ++fg) {
                init_pair(short(1 + fg + 16 * bg), short(curses_colour[fg & 7] + (fg & 8)),
                          curses_colour[bg]);
            }
        }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        colours_ = Colours::eight_and_bold;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 8; ++fg) {
                const short pair = eight_colour_pair(fg, bg);
                if (pair != 0) init_pair(pair, curses_colour[fg], curses_colour[bg]);
            }
        }
    }
}

void TerminalFrontEnd::draw_cell(int row, int col, Machine::ShownCell cell) {
    const int fg = cell.attr & 0x0F;
    const int bg = (cell.attr >> 4) & 0x07;
    attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (colours_) {
    case Colours::sixteen: pair = short(1 + fg + 16 * bg); break;
    case Colours::eight_and_bold:
        if ((fg & 7) == 0 && bg == 7) {
            pair = eight_colour_pair(7, 0);
            attrs |= A_REVERSE;
        } else {
            pair = eight_colour_pair(fg & 7, bg);
        }
        if (fg & 8) attrs |= A_BOLD;
        break;
    case Colours::none:
        if (fg & 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        break;
    }
    const wchar_t text[2] = {wchar_t(cp437_to_unicode(cell.ch)), L'\0'};
    cchar_t c;
    setcchar(&c, text, attrs, pair, nullptr);
    // The bottom-right cell reports an error (the cursor cannot move past it) but is drawn.
    mvadd_wch(row, col, &c);
}

void TerminalFrontEnd::place_cursor(Machine& m) {
    const int row = m.cursor_row();
    const int col = m.cursor_col();
    // The cursor of page 0, hidden while another page is shown or when the program moved it off
    // the screen (the PC's way of hiding it).
    const bool visible =
        m.shown_page() == 0 && row >= 0 && row < screen_rows && col >= 0 && col < screen_cols;
    if (int(visible) != cursor_visibility_) {
        curs_set(visible ? 1 : 0);
        cursor_visibility_ = int(visible);
    }
    if (visible) move(row, col);
}

bool TerminalFrontEnd::render_due(Machine& m) const {
    return screen_ && (redraw_ || m.screen_generation() != rendered_generation_);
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
    if (redraw_) erase(); // also what lies beyond 80 x 25 on a larger terminal
    for (int row = 0; row < screen_rows; ++row) {
        for (int col = 0; col < screen_cols; ++col) {
            const Machine::ShownCell cell = m.shown_cell(row, col);
            Machine::ShownCell& shown = shown_[size_t(row * screen_cols + col)];
            if (!redraw_ && shown.ch == cell.ch && shown.attr == cell.attr) continue;
            shown = cell;
            draw_cell(row, col, cell);
        }
    }
    redraw_ = false;
    place_cursor(m);
    refresh();
}

void TerminalFrontEnd::render_too_small() {
    erase();
    char text[160];
    std::snprintf(text, sizeof text,
                  "This terminal has %d x %d cells; Navigor needs at least %d x %d. "
                  "Please make it larger.",
                  COLS, LINES, screen_cols, screen_rows);
    mvaddstr(0, 0, text);
    curs_set(0);
    cursor_visibility_ = 0;
    refresh();
}

void TerminalFrontEnd::resize(Machine& m) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    too_small_ = LINES < screen_rows || COLS < screen_cols;
    redraw_ = true;
    render(m, now_ns());
}

void TerminalFrontEnd::end_screen() {
    if (!screen_) return;
    screen_ = false;
    terminal_signals::disarm_emergency_restore();
    write_all(STDOUT_FILENO, mouse_reports_off, sizeof mouse_reports_off - 1);
    curs_set(1);
    endwin();
    delscreen(curses_screen_);
    curses_screen_ = nullptr;
}

void TerminalFrontEnd::finish(Machine& m, int) {
    const bool had_screen = screen_;
    end_screen();
    if (had_screen) {
        const std::string text = terminal_closing_text(m.closing_output());
        write_all(STDOUT_FILENO, text.data(), text.size());
    }
    const std::string& err = m.pending_stderr();
    write_all(STDERR_FILENO, err.data(), err.size());
}

// ---- Input ------------------------------------------------------------------------------------

// True when the break came: the program must not sleep through it.
bool TerminalFrontEnd::handle_signals(Machine& m, terminal_signals::Taken taken) {
    if (taken.break_signal) m.break_signal();
    if (taken.resize && screen_) resize(m);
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
    for (;;) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 0) <= 0) break;
        if (in.revents & POLLIN) {
            uint8_t bytes[4096];
            const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (n > 0) {
                decoder_.feed(bytes, size_t(n), now, decoded_);
                queue_events(m);
                if (size_t(n) < sizeof bytes) break;
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        }
        input_closed(m);
        break;
    }
    decoder_.flush(now, decoded_);
    queue_events(m);
}

void TerminalFrontEnd::queue_events(Machine& m) {
    for (const InputEvent& e : decoded_) {
        // Mouse motion only moves the pointer: a report that just follows another with the same
        // buttons replaces it.
        if (e.kind == InputEvent::Kind::mouse && !pending_.empty() &&
            pending_.back().kind == InputEvent::Kind::mouse &&
            pending_.back().buttons == e.buttons && pending_.back().shift == e.shift) {
            pending_.back() = e;
            continue;
        }
        if (pending_.size() >= max_pending_events) {
            if (e.kind == InputEvent::Kind::key) m.ring_bell(); // as the BIOS does at a full buffer
            continue;
        }
        pending_.push_back(e);
    }
    decoded_.clear();
}

// True when the machine was given something.
bool TerminalFrontEnd::deliver(Machine& m, int64_t now) {
    if (unseen_button_change_ && m.mouse().report_seen()) unseen_button_change_ = false;
    bool delivered = false;
    while (!pending_.empty()) {
        const InputEvent& e = pending_.front();
        if (e.kind == InputEvent::Kind::key) {
            if (m.keyboard().full()) break; // the program takes keys at its own pace
            m.key_arrived(e.keystroke);
        } else if (e.kind == InputEvent::Kind::shift) {
            m.shift_state(e.shift);
        } else {
            const bool change = e.buttons != delivered_buttons_;
            if (change && unseen_button_change_) {
                if (button_wait_since_ns_ == never) button_wait_since_ns_ = now;
                if (now - button_wait_since_ns_ < button_wait_ns) break;
            }
            button_wait_since_ns_ = never;
            m.shift_state(e.shift);
            m.mouse_report(e.col * MouseDriver::cell_px, e.row * MouseDriver::cell_px, e.buttons);
            if (change) unseen_button_change_ = true;
            delivered_buttons_ = e.buttons;
        }
        pending_.pop_front();
        delivered = true;
    }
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
    if (!screen_) return; // before the screen, the terminal's input is standard input
    const int64_t coarse = clock_ns(CLOCK_MONOTONIC_COARSE);
    if (coarse < next_look_ns_) {
        if (!pending_.empty()) deliver(m, coarse);
        return;
    }
    next_look_ns_ = coarse + input_check_ns;
    const int64_t now = now_ns();
    read_input(m, now);
    deliver(m, now);
    maybe_render(m, now);
}

void TerminalFrontEnd::sleep(Machine& m, const WaitSet& wait) {
    bool woke = handle_signals(m, terminal_signals::take());
    int64_t now = now_ns();
    if (screen_) {
        read_input(m, now);
        woke = deliver(m, now) || woke;
        maybe_render(m, now);
    }
    if (woke) return;

    int64_t deadline = wait.deadline_ns;
    if (screen_) {
        deadline = std::min(deadline, decoder_.flush_due_ns());
        if (render_due(m)) deadline = std::min(deadline, last_render_ns_ + frame_ns);
        if (button_wait_since_ns_ != never)
            deadline = std::min(deadline, button_wait_since_ns_ + button_wait_ns);
    }

    std::vector<pollfd> fds;
    fds.push_back(pollfd{terminal_signals::wake_fd(), POLLIN, 0});
    fds.push_back(pollfd{screen_ && input_open_ ? STDIN_FILENO : -1, POLLIN, 0});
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
    if (!screen_) return;
    now = now_ns();
    read_input(m, now);
    deliver(m, now);
    maybe_render(m, now);
}

int TerminalFrontEnd::read_real_stdin() {
    // Once the screen is in use the terminal's input is the keyboard's.
    if (screen_ || stdin_ended_) return -1;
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

} // namespace

std::unique_ptr<FrontEnd> make_terminal_front_end() {
    return std::make_unique<TerminalFrontEnd>();
}

} // namespace pc
