#include "platform/pc/machine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/pc/dos_console.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/front_end.h"
#include "platform/pc/idle_detector.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/text_video.h"
#include "platform/pc/timer_tick.h"

namespace pc {

namespace {

constexpr uint8_t tick_vector = 0x1C;
constexpr size_t max_pending_stderr = 64 * 1024;
constexpr size_t max_closing_output = 4096;

} // namespace

struct Machine::Screen {
    explicit Screen(Machine& self) : console(video, [&self] { self.ring_bell(); }) {}

    TextVideo video;
    Console console;
};

struct Machine::Impl {
    Impl(Machine& self, FrontEnd& front_end, Screen& screen)
        : front(front_end), video(screen.video), console(screen.console), mouse(screen.video),
          interrupts(Interrupts::Events{[this] { io.out(0x20, 0x20); }, &self.idle_}), io(self),
          timer(front_end.now_ns()) {}

    FrontEnd& front;
    TextVideo& video;
    Console& console;
    Keyboard keyboard;
    MouseDriver mouse;
    Interrupts interrupts;
    DosFiles files;
    IoPorts io;
    TimerTick timer;

    std::string pending_stderr;
    // The run of closing output: its last max_closing_output bytes stand at the end of the first
    // closing_length bytes. The room is twice that, so a byte is moved only when the run has grown
    // by another max_closing_output bytes. Only the first closing_length bytes are ever read, so
    // the room starts as it is (a restart would otherwise clear 8 KB).
    std::array<char, 2 * max_closing_output> closing_run;
    size_t closing_length = 0;
    std::string closing; // closing_output()'s copy

    // Standard output is written a byte at a time in terminal mode, so a byte costs a store.
    void keep_closing(const char* bytes, size_t count) {
        if (count >= max_closing_output) {
            std::memcpy(closing_run.data(), bytes + count - max_closing_output, max_closing_output);
            closing_length = max_closing_output;
            return;
        }
        if (closing_length + count > closing_run.size()) {
            // More than max_closing_output bytes are kept: the last of them move to the front.
            std::memmove(closing_run.data(),
                         closing_run.data() + closing_length - max_closing_output,
                         max_closing_output);
            closing_length = max_closing_output;
        }
        if (count == 1)
            closing_run[closing_length] = *bytes;
        else
            std::memcpy(closing_run.data() + closing_length, bytes, count);
        closing_length += count;
    }
    int bells = 0;
    uint64_t notified_generation = 0;
    Machine* previous = nullptr; // the machine that was current before this one
};

Machine::Machine(FrontEnd& front)
    : requests_per_look_(std::max(1, front.requests_per_service())),
      screen_(std::make_unique<Screen>(*this)),
      impl_(std::make_unique<Impl>(*this, front, *screen_)) {
    take_devices();
    impl_->previous = current_machine_;
    current_machine_ = this;
}

void Machine::take_devices() {
    Impl& m = *impl_;
    devices_ = Devices{&m.front, &m.video,      &m.console, &m.keyboard,
                       &m.mouse, &m.interrupts, &m.files,   &m.io};
}

void Machine::restart() {
    Impl& m = *impl_;
    FrontEnd& front = m.front;
    Machine* const previous = m.previous;
    // Built anew where it stood: nothing of the old devices survives, and the memory is the same.
    // The screen goes after the devices that look at it (the mouse's pointer).
    const bool screen_as_made = !screen_started_ && !screen_reached_;
    m.~Impl();
    if (!screen_as_made) {
        screen_->~Screen();
        new (screen_.get()) Screen(*this);
    }
    new (&m) Impl(*this, front, *screen_);
    m.previous = previous;
    take_devices();
    requests_until_look_ = 0;
    requests_per_look_ = std::max(1, front.requests_per_service());
    closing_cut_ = false;
    screen_started_ = false;
    screen_reached_ = false;
    idle_ = IdleDetector{};
    current_machine_ = this;
}

Machine::~Machine() {
    if (current_machine_ == this) current_machine_ = impl_->previous;
}

int64_t Machine::now_ns() {
    return impl_->front.now_ns();
}

void Machine::key_arrived(uint16_t keystroke) {
    if (!impl_->keyboard.push(keystroke)) ring_bell(); // the BIOS beeps at a full buffer
    note_activity(); // a program about to be put to sleep has something to find
}

void Machine::shift_state(uint8_t flags) {
    impl_->keyboard.set_shift(flags);
}

void Machine::mouse_report(int x, int y, uint16_t buttons) {
    impl_->mouse.report(x, y, buttons);
    note_activity();
}

void Machine::break_signal() {
    impl_->interrupts.request_break();
    // The break runs at the very next request.
    requests_until_look_ = std::min(requests_until_look_, 0);
}

Machine::ShownCell Machine::shown_cell(int row, int col) {
    const TextVideo::Cell c = impl_->video.shown_cell(row, col);
    return ShownCell{c.ch, c.attr};
}
int Machine::shown_page() {
    return impl_->video.shown_page();
}
int Machine::cursor_row() {
    return impl_->video.cursor_row(0);
}
int Machine::cursor_col() {
    return impl_->video.cursor_col(0);
}
uint64_t Machine::screen_generation() {
    return impl_->video.generation();
}

void Machine::look_when_due() {
    // A hardware handler's own port requests: interrupts are off until it returns. (Handlers run
    // inside a look, which holds the countdown off; this is for one raised some other way.)
    if (impl_->interrupts.in_hardware_handler()) {
        requests_until_look_ = 1;
        return;
    }
    look_at_everything();
}

// Reading the clock and looking at the input and the lines costs more than most requests
// themselves; a busy program has them done every few requests, which delays an interrupt by
// nanoseconds. A break noted meanwhile (Ctrl-C found by the input status) is run at once.
void Machine::look_at_everything() {
    Impl& m = *impl_;
    requests_until_look_ = looking;
    if (m.video.generation() != m.notified_generation) {
        m.notified_generation = m.video.generation();
        m.front.screen_changed(*this);
    }
    m.front.poll_input(*this);
    const int64_t now = now_ns();
    for (int64_t due = m.timer.take_due(now); due > 0; --due) m.interrupts.raise(tick_vector);
    m.io.service(now); // not entered again from the handlers' own port requests
    // The break handler's requests count as the program's own: it may wait for ticks.
    requests_until_look_ = requests_per_look_;
    m.interrupts.run_pending_break();
    // A break that could not run yet (its handler is running) is tried at every request.
    if (m.interrupts.break_pending()) requests_until_look_ = std::min(requests_until_look_, 0);
}

void Machine::found_waiting() {
    Impl& m = *impl_;
    if (m.interrupts.break_pending()) return; // the break runs at the very next request
    // A busy program's requests skip the look at the clock, the input and the lines now and
    // then; before the machine sleeps it takes that look, and whatever it finds keeps it awake.
    if (requests_until_look_ < requests_per_look_) {
        look_at_everything();
        if (idle_.idle_polls() == 0 || m.interrupts.break_pending()) return;
    }
    WaitSet wait;
    m.io.add_wait(wait);
    if (idle_.waits_on_ticks()) wait.due_at(m.timer.next_due_ns());
    if (m.video.generation() != m.notified_generation) {
        m.notified_generation = m.video.generation();
        m.front.screen_changed(*this);
    }
    m.front.sleep(*this, wait);
    // Whatever woke the machine (a byte now waiting in a UART, a key), the program gets a fresh
    // run of polls to find it before it can be put to sleep again, and its next request looks.
    idle_.activity();
    requests_until_look_ = 0;
}

void Machine::start_screen() {
    screen_started_ = true;
    impl_->front.start_screen(*this);
}

void Machine::write_std(int handle, const void* bytes, size_t count) {
    Impl& m = *impl_;
    if (!screen_started_) {
        m.front.write_real(handle, bytes, count);
    } else if (handle == 1) {
        // Standard output is a text-mode stream, as a DOS program's stdout is: every LF reaches
        // the console as CR LF, so each line starts at column 0.
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < count; ++i) {
            if (p[i] == '\n') m.console.put('\r');
            m.console.put(p[i]);
        }
        m.front.console_output(bytes, count);
        if (closing_cut_) {
            m.closing_length = 0;
            closing_cut_ = false;
        }
        m.keep_closing(static_cast<const char*>(bytes), count);
    } else {
        const size_t room =
            max_pending_stderr - std::min(max_pending_stderr, m.pending_stderr.size());
        m.pending_stderr.append(static_cast<const char*>(bytes), std::min(count, room));
    }
    note_activity();
}

const std::string& Machine::pending_stderr() const {
    return impl_->pending_stderr;
}
const std::string& Machine::closing_output() const {
    static const std::string none;
    if (closing_cut_) return none;
    Impl& m = *impl_;
    const size_t kept = std::min(m.closing_length, max_closing_output);
    m.closing.assign(m.closing_run.data() + m.closing_length - kept, kept);
    return m.closing;
}

void Machine::ring_bell() {
    ++impl_->bells;
    impl_->front.bell();
}

int Machine::bell_count() const {
    return impl_->bells;
}

void Machine::raise_break_now() {
    impl_->interrupts.request_break();
    impl_->interrupts.run_pending_break();
}

} // namespace pc
