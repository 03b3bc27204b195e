#include "platform/headless/headless.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/lines/scripted_line.h"
#include "platform/pc.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/front_end.h"
#include "platform/pc/host_files.h"
#include "platform/pc/idle_detector.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_files.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/name_rule.h"
#include "platform/pc/text_video.h"

namespace pc {

namespace {

constexpr int64_t ns_per_ms = 1'000'000;
constexpr int64_t never = WaitSet::never;
constexpr int64_t request_ns = 1000; // the virtual time one request of the program takes
// With real lines the virtual clock follows the real one while bytes may still come; after this
// much real quiet it jumps to what is due next, and with nothing left it gives up after the other.
constexpr int64_t real_poll_ns = 10 * ns_per_ms;
constexpr int64_t real_quiet_jump_ns = 200 * ns_per_ms;
constexpr int64_t real_quiet_exhaust_ns = 2000 * ns_per_ms;
constexpr int64_t default_tick_wait_limit_ns = 60'000 * ns_per_ms;

int64_t real_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Removes everything in a folder, open as folder_fd (kept open from reset to reset and read again
// from its start). A harness empties its folders after every short session, so this reads the
// entries into a buffer of its own and unlinks them by name, without the library's directory
// iterators (which cost twice the system calls and a large allocation each); only a folder among
// them goes the slow way.
void empty_folder(int folder_fd, const std::string& folder) {
    if (folder_fd < 0 || lseek(folder_fd, 0, SEEK_SET) != 0) return;
    std::vector<std::string> names;
    alignas(dirent64) char buffer[2048];
    for (ssize_t n; (n = getdents64(folder_fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : names) {
        if (unlinkat(folder_fd, name.c_str(), 0) == 0) continue;
        std::error_code ec;
        std::filesystem::remove_all(folder + "/" + name, ec);
    }
}

int open_folder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

struct Event {
    enum class Kind { key, mouse, shift, receive, signal } kind = Kind::key;
    int64_t at_ns = 0;
    uint16_t keystroke = 0;
    int x = 0;
    int y = 0;
    uint16_t buttons = 0;
    uint8_t shift = 0;
    std::string bytes;
    int com_port = 1;
};

} // namespace

struct Headless::Impl : FrontEnd {
    Impl() {
        old_cwd = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "navigor-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
        std::string home_pattern =
            (std::filesystem::temp_directory_path() / "navigor-home-XXXXXX").string();
        if (!mkdtemp(home_pattern.data()))
            throw std::runtime_error("cannot make a temporary home folder");
        home = home_pattern;
        wall_start_s = int64_t(std::time(nullptr));
        dir_fd = open_folder(dir);
        home_fd = open_folder(home);
        std::filesystem::current_path(dir);
        files_seen = DosFiles::changes();
        start_machine();
    }

    // A restart builds the machine anew; the scripted lines it had are taken back first and
    // start again as new ones, since making them is most of what a restart would allocate.
    void start_machine() {
        std::array<std::unique_ptr<Line>, 5> kept;
        if (machine) {
            for (int port = 1; port <= 4; ++port) {
                if (lines[port] && machine->io().line(port) == lines[port])
                    kept[port] = machine->io().detach(port);
            }
            machine->restart();
        } else {
            machine = std::make_unique<Machine>(*this);
        }
        machine->io().set_logging(true);
        for (int port = 1; port <= 4; ++port) {
            if (kept[port]) {
                lines[port]->restart();
                machine->io().attach(port, std::move(kept[port]));
                continue;
            }
            auto line = std::make_unique<ScriptedLine>();
            lines[port] = line.get();
            machine->io().attach(port, std::move(line));
        }
    }

    // Everything a fresh harness would have but the folders themselves, which are only emptied,
    // and the start of the date. Folders nobody can have written to since they were last emptied
    // (no DOS file request that makes, writes, renames or removes a file, no write_file) are
    // left as they are: looking costs more than the rest of the reset.
    void reset() {
        // The machine starts afresh in its own memory, its clock at 0; its files are closed
        // before the folders are emptied, and what it may have written on the way out goes too.
        now = 0;
        start_machine();
        if (wrote_files || DosFiles::changes() != files_seen) {
            if (memory) {
                memory->empty(dir);
                memory->empty(home);
            } else {
                empty_folder(dir_fd, dir);
                empty_folder(home_fd, home);
            }
        }
        wrote_files = false;
        files_seen = DosFiles::changes();
        events.clear();
        script_ns = 0;
        tick_wait_limit_ns = default_tick_wait_limit_ns;
        real_quiet_ns = 0;
        out.clear();
        err.clear();
        stdin_text.clear();
        stdin_pos = 0;
    }

    ~Impl() override {
        machine.reset();
        if (kept_within) keep_dos_names_within({});
        if (memory) use_host_files(nullptr);
        if (dir_fd >= 0) ::close(dir_fd);
        if (home_fd >= 0) ::close(home_fd);
        std::error_code ec;
        std::filesystem::current_path(old_cwd, ec);
        std::filesystem::remove_all(dir, ec);
        std::filesystem::remove_all(home, ec);
    }

    // The scripted line still wired to the port, or nullptr once something else was attached.
    ScriptedLine* line(int com_port) const {
        if (com_port < 1 || com_port > 4 || !lines[com_port]) return nullptr;
        return machine->io().line(com_port) == lines[com_port] ? lines[com_port] : nullptr;
    }

    void add(Event e) {
        e.at_ns = script_ns;
        events.push_back(std::move(e));
    }

    // What the keyboard and the mouse do is delivered at the program's requests as soon as it is
    // due (a key typed ahead is waiting when the program starts); bytes on a line and signals come
    // only when the program idles, so a far end talks to a program that is up and waiting. The
    // order of the script is kept: nothing passes an event that has to wait. A key waits while the
    // keyboard queue is full; a mouse report waits until the program has read the last one, or
    // until it idles, and then ends that delivery, so a click is seen pressed before it is
    // released.
    bool deliver_due(bool idle) {
        bool delivered = false;
        while (!events.empty() && events.front().at_ns <= now) {
            const Event& next = events.front();
            const bool device = next.kind == Event::Kind::key || next.kind == Event::Kind::mouse ||
                                next.kind == Event::Kind::shift;
            if (!idle && !device) break;
            if (next.kind == Event::Kind::key && machine->keyboard().full()) break;
            if (next.kind == Event::Kind::mouse && !idle && !machine->mouse().report_seen()) break;
            const Event e = std::move(events.front());
            events.pop_front();
            delivered = true;
            switch (e.kind) {
            case Event::Kind::key: machine->key_arrived(e.keystroke); break;
            case Event::Kind::mouse:
                machine->shift_state(e.shift);
                machine->mouse_report(e.x, e.y, e.buttons);
                if (idle) return true;
                break;
            case Event::Kind::shift: machine->shift_state(e.shift); break;
            case Event::Kind::receive:
                if (ScriptedLine* l = line(e.com_port)) l->arrive(e.bytes);
                break;
            case Event::Kind::signal: machine->break_signal(); break;
            }
        }
        return delivered;
    }

    // When the script next has something to do, or never (also when a key waits for room in
    // the queue of a program that no longer reads keys).
    int64_t next_event_ns() const {
        if (!events.empty()) return events.front().at_ns <= now ? never : events.front().at_ns;
        return now < script_ns ? script_ns : never;
    }

    // Polls the wait set's descriptors for real; true when one is ready.
    bool poll_real(const WaitSet& wait, int64_t span_ns, int64_t& elapsed_ns) {
        std::vector<pollfd> fds;
        for (int fd : wait.read_fds) fds.push_back(pollfd{fd, POLLIN, 0});
        for (int fd : wait.write_fds) fds.push_back(pollfd{fd, POLLOUT, 0});
        const int64_t start = real_now_ns();
        const int ready = ::poll(fds.data(), fds.size(), int(span_ns / ns_per_ms));
        elapsed_ns = real_now_ns() - start;
        return ready > 0;
    }

    void sleep(Machine&, const WaitSet& wait) override {
        if (deliver_due(true)) return;
        const int64_t next_event = next_event_ns();
        int64_t target = std::min(next_event, wait.deadline_ns);
        // With the script done, a program waiting on the clock may run on only so long. The end of
        // a frame on the wire is not such a wait (the program is sending): it always comes.
        const bool beyond =
            events.empty() && (target == never || target > script_ns + tick_wait_limit_ns);
        if (beyond) target = never;
        target = std::min(target, wait.frame_end_ns);
        if (!wait.read_fds.empty() || !wait.write_fds.empty()) {
            const int64_t span =
                target == never ? real_poll_ns : std::clamp(target - now, int64_t(0), real_poll_ns);
            int64_t elapsed = 0;
            const bool ready = poll_real(wait, span, elapsed);
            real_quiet_ns = ready ? 0 : real_quiet_ns + elapsed;
            const int64_t limit = target == never ? never : target;
            if (ready || real_quiet_ns < real_quiet_jump_ns ||
                (target == never && real_quiet_ns < real_quiet_exhaust_ns)) {
                now = std::min(now + elapsed, limit);
                deliver_due(true);
                return;
            }
        }
        if (target == never) throw ScriptExhausted{};
        now = std::max(now, target);
        deliver_due(true);
    }

    int64_t now_ns() override { return now; }
    int64_t wall_clock_s() override { return wall_start_s + now / (1000 * ns_per_ms); }
    std::string home_folder() override { return home; }
    int requests_per_service() const override { return service_every; }
    // Every request takes a little virtual time, so a program that is busy (not idle) while it
    // waits for a button to come up still sees the clock move and the script go on.
    void poll_input(Machine& m) override {
        now += request_ns;
        deliver_due(false);
        // Asked at every look that finds the lines done, so it may compare with the look before.
        if (taken && lines_done() && taken() && all_taken(m)) {
            // What sleep would do, without the polls that find nothing on the way: what is due
            // comes now (a receive waits for the program to idle), else the script's next event.
            if (deliver_due(true)) return;
            const int64_t next = next_event_ns();
            if (next == never) throw ScriptExhausted{};
            now = std::max(now, next);
            deliver_due(true);
        }
    }

    // Every scripted line has given the UART all it had.
    bool lines_done() const {
        for (int port = 1; port <= 4; ++port) {
            const ScriptedLine* l = line(port);
            if (!l || !l->done()) return false;
        }
        return true;
    }

    // Runs at a look that found the lines done and taken() saying the program has taken what its
    // handler kept. What is left: no wait for the clock, and the program has polled every device
    // since its last activity and found nothing (the idle run that would put it to sleep without
    // a handler's poll credit). A UART may still hold the lines' last byte for its interrupt only
    // when the program's own status read took it from the line after the look before (a look's
    // service runs the interrupt of every byte it takes): that read found the byte, and the idle
    // polls since looked at no UART, so the program is not reading; this look's service, right
    // after, still runs that interrupt before the program's next request.
    bool all_taken(const Machine& m) const {
        return m.idle_run() >= IdleDetector::idle_polls_to_sleep && !m.waits_on_ticks();
    }
    void bell() override {}
    void write_real(int handle, const void* bytes, size_t count) override {
        (handle == 2 ? err : out).append(static_cast<const char*>(bytes), count);
    }
    void console_output(const void* bytes, size_t count) override {
        out.append(static_cast<const char*>(bytes), count);
    }
    int read_real_stdin() override {
        if (stdin_pos >= stdin_text.size()) return -1;
        return static_cast<unsigned char>(stdin_text[stdin_pos++]);
    }

    std::filesystem::path old_cwd;
    std::string dir;
    std::string home;
    bool kept_within = false;            // keep_files_within_folders
    std::unique_ptr<MemoryFiles> memory; // keep_files_in_memory
    int dir_fd = -1;                     // the folders, open for emptying them
    int home_fd = -1;
    // What may have put files into the folders since reset() last emptied them.
    bool wrote_files = false;
    uint64_t files_seen = 0; // DosFiles::changes() then
    int64_t wall_start_s = 0;
    std::unique_ptr<Machine> machine;
    ScriptedLine* lines[5] = {};
    std::deque<Event> events;
    int64_t now = 0;
    int64_t script_ns = 0; // when the next event added happens
    int64_t tick_wait_limit_ns = default_tick_wait_limit_ns;
    int64_t real_quiet_ns = 0;
    int service_every = 1;
    std::function<bool()> taken; // move_on_when_taken
    std::string out;
    std::string err;
    std::string err_joined; // err() once standard error was also kept for the front end
    std::string stdin_text;
    size_t stdin_pos = 0;
};

Headless::Headless() : impl_(std::make_unique<Impl>()) {}
Headless::~Headless() = default;

void Headless::reset() {
    impl_->reset();
}

void Headless::keep_files_within_folders() {
    impl_->kept_within = true;
    keep_dos_names_within({impl_->dir, impl_->home});
}

void Headless::keep_files_in_memory() {
    if (impl_->memory) return;
    impl_->memory = std::make_unique<MemoryFiles>(std::vector<std::string>{impl_->dir, impl_->home},
                                                  impl_->dir);
    use_host_files(impl_->memory.get());
}

void Headless::look_every(int requests) {
    impl_->service_every = std::max(requests, 1);
}

Headless& Headless::wait_ms(double ms) {
    impl_->script_ns += int64_t(ms * ns_per_ms);
    return *this;
}

Headless& Headless::key(uint16_t keystroke) {
    Event e;
    e.kind = Event::Kind::key;
    e.keystroke = keystroke;
    impl_->add(std::move(e));
    return *this;
}

Headless& Headless::type(std::string_view text) {
    for (char ch : text) key(keystroke::of(ch));
    return *this;
}

Headless& Headless::mouse(int row, int col, uint16_t buttons, uint8_t shift) {
    Event e;
    e.kind = Event::Kind::mouse;
    e.x = col * MouseDriver::cell_px;
    e.y = row * MouseDriver::cell_px;
    e.buttons = buttons;
    e.shift = shift;
    impl_->add(std::move(e));
    return *this;
}

Headless& Headless::click(int row, int col, uint16_t button, uint8_t shift) {
    return mouse(row, col, button, shift).mouse(row, col, 0, shift);
}

Headless& Headless::shift(uint8_t flags) {
    Event e;
    e.kind = Event::Kind::shift;
    e.shift = flags;
    impl_->add(std::move(e));
    return *this;
}

Headless& Headless::receive(std::string_view bytes, int com_port) {
    Event e;
    e.kind = Event::Kind::receive;
    e.bytes = std::string(bytes);
    e.com_port = com_port;
    impl_->add(std::move(e));
    return *this;
}

Headless& Headless::signal(int) {
    Event e;
    e.kind = Event::Kind::signal;
    impl_->add(std::move(e));
    return *this;
}

Headless& Headless::stdin_text(std::string_view text) {
    impl_->stdin_text.append(text);
    return *this;
}

Headless& Headless::reply_to(std::string trigger, std::string reply, double delay_ms,
                             int com_port) {
    if (ScriptedLine* l = impl_->line(com_port)) {
        l->reply_to(std::move(trigger), std::move(reply), int64_t(delay_ms * ns_per_ms));
    }
    return *this;
}

Headless& Headless::use_real_lines(LineMaker maker) {
    impl_->machine->io().set_line_maker(std::move(maker));
    return *this;
}

Headless& Headless::move_on_when_taken(std::function<bool()> taken) {
    impl_->taken = std::move(taken);
    return *this;
}

Headless& Headless::tick_wait_limit_ms(double ms) {
    impl_->tick_wait_limit_ns = int64_t(ms * ns_per_ms);
    return *this;
}

Headless& Headless::wall_clock(int64_t epoch_s) {
    impl_->wall_start_s = epoch_s;
    return *this;
}

RunResult Headless::run(const std::function<void()>& program) {
    RunResult result;
    try {
        program();
    } catch (const ProgramExit& e) {
        result.exited = true;
        result.status = e.status;
    } catch (const ScriptExhausted&) {
        result.exhausted = true;
    }
    // However the run ended, what the program wrote is on its line, as after an exit.
    impl_->machine->io().hand_over_waiting_bytes();
    return result;
}

Cell Headless::cell(int page, int row, int col) const {
    const TextVideo& v = std::as_const(*impl_->machine).video();
    if (page == 0 && row >= 0 && row < screen_rows && col >= 0 && col < screen_cols) {
        const uint16_t word = v.memory_word(uint16_t(row * 160 + col * 2));
        return Cell{uint8_t(word & 0xFF), uint8_t(word >> 8)};
    }
    const TextVideo::Cell c = v.cell(page, row, col);
    return Cell{c.ch, c.attr};
}

Cell Headless::stored_cell(int page, int row, int col) const {
    const TextVideo::Cell c = std::as_const(*impl_->machine).video().cell(page, row, col);
    return Cell{c.ch, c.attr};
}

std::string Headless::row_text(int page, int row) const {
    std::string text;
    for (int col = 0; col < screen_cols; ++col) text.push_back(char(cell(page, row, col).ch));
    return text;
}

std::string Headless::screen_text(int page) const {
    std::string text;
    for (int row = 0; row < screen_rows; ++row) {
        if (row) text.push_back('\n');
        text += row_text(page, row);
    }
    return text;
}

int Headless::cursor_row(int page) const {
    return std::as_const(*impl_->machine).video().cursor_row(page);
}
int Headless::cursor_col(int page) const {
    return std::as_const(*impl_->machine).video().cursor_col(page);
}
int Headless::shown_page() const {
    return std::as_const(*impl_->machine).video().shown_page();
}
int Headless::video_mode() const {
    return std::as_const(*impl_->machine).video().mode();
}
int Headless::bells() const {
    return impl_->machine->bell_count();
}
const std::string& Headless::out() const {
    return impl_->out;
}
// Standard error is the real stream's bytes, then what was kept once the screen was in use.
const std::string& Headless::err() const {
    const std::string& pending = impl_->machine->pending_stderr();
    if (pending.empty()) return impl_->err;
    impl_->err_joined.assign(impl_->err);
    impl_->err_joined += pending;
    return impl_->err_joined;
}

std::string Headless::sent(int com_port) const {
    const ScriptedLine* l = impl_->line(com_port);
    return l ? l->sent() : std::string();
}

std::vector<int64_t> Headless::sent_at_ns(int com_port) const {
    const ScriptedLine* l = impl_->line(com_port);
    return l ? l->sent_at_ns() : std::vector<int64_t>();
}

const std::vector<PortAccess>& Headless::port_log() const {
    return impl_->machine->io().log();
}

std::string Headless::wired(int com_port) const {
    return impl_->machine->io().wired(com_port);
}

double Headless::virtual_ms() const {
    return double(impl_->now) / ns_per_ms;
}

std::string Headless::dir() const {
    return impl_->dir;
}

std::string Headless::home_dir() const {
    return impl_->home;
}

// Plain reads and writes, without a stream's buffer and locale (a harness reads and writes a file
// for every input), in the store the program's files are in.
std::string Headless::read_file(const std::string& name) const {
    std::string bytes;
    read_file(name, bytes);
    return bytes;
}

void Headless::read_file(const std::string& name, std::string& bytes) const {
    bytes.clear();
    HostFiles& host = host_files();
    const int fd = host.open(impl_->dir + "/" + name, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return;
    struct stat st {};
    if (host.fstat(fd, st) == 0 && st.st_size > 0) bytes.reserve(size_t(st.st_size));
    char chunk[4096];
    for (ssize_t n; (n = host.read(fd, chunk, sizeof chunk)) != 0;) {
        if (n > 0)
            bytes.append(chunk, size_t(n));
        else if (errno != EINTR)
            break;
    }
    host.close(fd);
}

void Headless::write_file(const std::string& name, std::string_view bytes) const {
    impl_->wrote_files = true;
    HostFiles& host = host_files();
    const int fd =
        host.open(impl_->dir + "/" + name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = host.write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    host.close(fd);
}

Machine& Headless::machine() {
    return *impl_->machine;
}

ScriptedLine* Headless::line(int com_port) {
    return impl_->line(com_port);
}

} // namespace pc
