// The headless front end: the virtual PC driven by a script, for tests.
//
// A test builds a script of events (keys, mouse moves and clicks with their shift state, bytes
// arriving on the scripted line, signals, pauses of virtual time), then runs the program (or any
// piece of it) with run(). What the keyboard and the mouse do is there as soon as it is due (keys
// typed ahead wait in the queue when the program starts); bytes arriving on a line and signals come
// when the program idles (keeps polling and finds nothing), so a far end talks to a program that
// is up and waiting. The script's order is kept. A mouse report waits until the program has read
// the one before, or idles, so a click is seen pressed before it is released; a key waits while
// the keyboard queue is full. The virtual clock moves by a microsecond with every request of the
// program, and when the program idles it jumps: to the next scripted event, or to the next timer
// tick while the program waits on the tick counter, to a line's timer, or to the end of the frame
// a UART has on the wire (a program that waits to send idles until then, so sending takes virtual
// time at the programmed speed and stays deterministic). When the program idles and the script
// has nothing left, the run ends with ScriptExhausted, which run() catches; an exit of the program
// becomes a status. Afterwards the test reads the screen, the bytes sent, stdout,
// stderr and the files.
//
// Each Headless makes a fresh current machine and a fresh temporary directory, which is the
// working directory while it lives, and a second one that is the program's home folder. DOS's
// date and time run with the virtual clock from a start the test may set. COM ports are wired to
// scripted lines unless the test gives the harness a line maker (use_real_lines), so
// wire_com_port("MODEM") in a scenario keeps the script. reset() gives a fresh machine and an
// empty script in the same folders, emptied, for harnesses that run a great many short sessions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/io_ports.h"
#include "platform/pc/keystroke.h"

namespace pc {

class Machine;
class ScriptedLine;

// Thrown out of a request when the program idles and the script is done.
struct ScriptExhausted {};

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
};

struct RunResult {
    bool exited = false;    // the program called dos_exit
    int status = 0;         // its exit status
    bool exhausted = false; // the script ran out while the program waited
};

class Headless {
  public:
    Headless();
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // As if this Headless were made afresh: a new current machine with its scripted lines, no
    // script, the clock at zero, nothing recorded, the folders kept but emptied. The harness's
    // own settings (look_every, move_on_when_taken) stay. Files reach the folders through the DOS
    // file requests and write_file; a file put there any other way is not looked for.
    void reset();
    // How many requests of a busy program pass between two looks at the clock, the script and the
    // lines: 1 (the default, for exact scripts), or as the terminal front end does (64), for
    // harnesses that want the program's own pace. The machine reads it when made: from the next
    // reset() on.
    void look_every(int requests);
    // For harnesses that run the program on any input: names outside the two folders (and the
    // working directory, the first of them) reach nothing, as on a host where no other place is
    // within reach (see keep_dos_names_within), until this Headless ends.
    void keep_files_within_folders();
    // For harnesses that run the program on a great many short inputs: from now on the program's
    // files (and read_file, write_file) are kept in memory (platform/pc/memory_files.h), in folders
    // of the same names, until this Headless ends; the DOS file code over them is the same.
    void keep_files_in_memory();

    // ---- The script: events happen in the order given, at the virtual time reached so far.
    Headless& wait_ms(double ms);          // later events happen this much virtual time later
    Headless& key(uint16_t keystroke);     // one keystroke into the keyboard queue
    Headless& type(std::string_view text); // ordinary characters as keystrokes ("\r" is Enter)
    // The pointer moves to a text cell with the buttons held (mouse_button bits) and the shift
    // state (shift_bit bits), which also becomes the keyboard's shift byte. The driver's reset
    // centres the pointer, as a DOS driver does: move it after the program has reset the driver.
    Headless& mouse(int row, int col, uint16_t buttons = 0, uint8_t shift = 0);
    Headless& click(int row, int col, uint16_t button, uint8_t shift = 0); // press, then release
    Headless& shift(uint8_t flags);                                        // the shift byte alone
    Headless& receive(std::string_view bytes, int com_port = 1); // bytes arrive on the line
    Headless& signal(int signo);                 // SIGINT, SIGTERM or SIGHUP from the system
    Headless& stdin_text(std::string_view text); // standard input; it ends after the text
    // Whenever the bytes the program has sent on the line end with trigger, reply arrives
    // (after delay_ms of virtual time). Rules are tried in the order given, each may fire again.
    Headless& reply_to(std::string trigger, std::string reply, double delay_ms = 0,
                       int com_port = 1);
    // Let wire_com_port attach the lines maker builds (the program's own: app::make_line).
    Headless& use_real_lines(LineMaker maker);
    // For harnesses: once the lines have given everything that is due, the program has taken it
    // all (taken() says so from the program's side: its receive ring is empty, say; it is asked
    // at every look that finds the lines done, so it may compare with what it saw at the look
    // before), it waits for no tick, and it has polled every device since its last activity
    // finding nothing, the harness goes on as if the machine had put it to sleep: what is due
    // comes at once, else the script's next event (at its time), or the run ends as exhausted.
    // Without it the machine first grants a receive handler's poll credit, thousands of polls
    // that find nothing more.
    Headless& move_on_when_taken(std::function<bool()> taken);
    // The virtual time the program may spend waiting on ticks after the script's last event
    // before the run ends as exhausted (default 60 s). The end of a frame the program sends is
    // always waited for, also beyond this.
    Headless& tick_wait_limit_ms(double ms);
    // The calendar at the start of the run, in seconds since 1970 (default: the host's time when
    // the harness was made); DOS's date and time move on with the virtual clock.
    Headless& wall_clock(int64_t epoch_s);

    // ---- Running. Returns when the program exits or returns or the script is exhausted; a byte
    // still waiting in a UART's transmit holding register then goes to its line, as at an exit.
    RunResult run(const std::function<void()>& program);

    // ---- What the program did.
    // Cells as text memory holds them: on page 0 a shown mouse pointer stands in its cell (as the
    // program sees it through video_memory_word); stored_cell gives the cell beneath.
    Cell cell(int page, int row, int col) const;
    Cell stored_cell(int page, int row, int col) const;
    std::string row_text(int page, int row) const; // 80 characters, code page 437 bytes
    std::string screen_text(int page) const;       // 25 rows joined with '\n'
    int cursor_row(int page) const;
    int cursor_col(int page) const;
    int shown_page() const;
    int video_mode() const;
    int bells() const;
    // What went to standard output (real or console) and to standard error, valid until the next
    // run or reset (a harness looks at them after every short run: no copy).
    const std::string& out() const;
    const std::string& err() const;
    std::string sent(int com_port = 1) const; // bytes the program sent on the line
    // The virtual time at which each byte of sent() went on the wire.
    std::vector<int64_t> sent_at_ns(int com_port = 1) const;
    const std::vector<PortAccess>& port_log() const; // port accesses, logged from the start
    std::string wired(int com_port = 1) const;       // the last wire_com_port request ("" if none)
    double virtual_ms() const;
    std::string dir() const;                              // the temporary working directory
    std::string home_dir() const;                         // the program's home folder (scratch)
    std::string read_file(const std::string& name) const; // a file in dir(), "" if none
    void read_file(const std::string& name, std::string& bytes) const; // into bytes' own room
    void write_file(const std::string& name, std::string_view bytes) const;

    Machine& machine();
    // The scripted line wired to a COM port, or nullptr once wire_com_port attached another.
    ScriptedLine* line(int com_port);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pc
