// A program run in a pane of a private tmux server, for tests and benches in a real terminal.
//
// Each session starts its own server (`tmux -L <unique> -f /dev/null`), so no user configuration
// or other test can interfere, with a single pane of a fixed size running the command directly
// (no shell in between unless the command is one, so the pane's pid is the program's). The pane
// stays after the program ends (`remain-on-exit`), which keeps its exit status readable; bells are
// counted by an `alert-bell` hook that adds one to a server option. The program sees
// TERM=tmux-256color, as in a tmux of a user. Further set-up commands (a hook of the test's own)
// run before the pane starts.
//
// Keys go in through `send-keys`: named keys, literal text, and SGR mouse reports as literal
// text. Esc is always sent alone and followed by a short pause, or the program would read it and
// the next key as Alt+key. Every wait polls against a deadline, so a broken program fails the test
// instead of hanging it.
//
// The destructor leaves nothing running, whatever way the test ended: it ends every process of the
// pane (the program and whatever it started; SIGTERM, then SIGKILL) and waits until they are gone,
// then kills the server, waits for it too, and removes its socket.
#pragma once

#include "tests/support/process_tree.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace test_support {

// True when a tmux binary can be run.
bool tmux_available();

struct PaneOptions {
    std::vector<std::string> command; // program and arguments, run without a shell
    std::vector<std::pair<std::string, std::string>> env;
    std::string working_dir;
    int columns = 80;
    int rows = 25;
    std::vector<std::vector<std::string>> setup; // tmux commands run before the pane starts
};

class TmuxSession {
  public:
    explicit TmuxSession(const PaneOptions& options);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }

    // A tmux command on this server (the pane is the target "pane"); its standard output.
    std::string tmux(const std::vector<std::string>& args, int* status = nullptr) const;
    // A format expanded for the pane (display-message -p), without the line end.
    std::string format(std::string_view text) const;

    // Named keys as tmux spells them ("Enter", "F4", "Space", "a", "C-c"), in one call.
    void send_key(std::string_view key);
    void send_keys(const std::vector<std::string>& keys);
    // Text sent character by character, nothing interpreted.
    void send_text(std::string_view text);
    // Esc in a call of its own, then a pause long enough for the program to see it alone.
    void send_escape();
    // SGR mouse reports at a 1-based column and row: a press of a button (0 left, 1 middle,
    // 2 right) and, after a pause in which the program polls it, its release.
    void click(int column, int row, int button = 0);
    // The pointer moved with no button held (parks it where it hides nothing).
    void move_mouse(int column, int row);
    // The window, and with it the pane, resized.
    void resize(int columns, int rows);

    // The pane's text, one string per row (UTF-8); with colours, the SGR escapes too; with
    // history, the rows that scrolled off its top first.
    std::vector<std::string> capture(bool colours = false, bool history = false) const;
    std::string capture_text(bool colours = false) const; // the rows joined with '\n'
    // One row of the pane, "" past its end.
    std::string row(int row) const;
    // `count` cells of a row from a 0-based column, as UTF-8, blanks past the row's end.
    std::string cells(int row, int column, int count) const;

    // Polls until ready() holds; false when the time is up.
    static bool wait_until(const std::function<bool()>& ready, int timeout_ms = 10000);
    // Polls until the screen holds `text` (anywhere); false when the time is up.
    bool wait_for(std::string_view text, int timeout_ms, bool colours = false) const;
    // Polls until a row reads `text` whole.
    bool wait_for_row(int row, std::string_view text, int timeout_ms = 10000) const;
    // Polls until `count` cells of a row from a column read `text`.
    bool wait_for_cells(int row, int column, std::string_view text, int timeout_ms) const;
    // Polls until none of the screen holds `text`.
    bool wait_for_absence(std::string_view text, int timeout_ms) const;

    // The program's exit status once it has ended, waiting at most `timeout_ms`; minus the
    // signal's number when a signal ended it.
    std::optional<int> wait_exit(int timeout_ms) const;
    bool pane_dead() const;
    int pane_pid() const;
    int bell_count() const;
    // Polls until at least one bell has rung; false when the time is up.
    bool wait_for_bell(int timeout_ms) const;
    // The last screen polled by a wait, for failure messages.
    const std::string& last_screen() const { return last_screen_; }

  private:
    std::string process_state() const;

    std::string socket_;
    std::string socket_path_;
    ProcessId server_;
    ProcessId pane_; // the pane's first process, the leader of its session
    bool started_ = false;
    mutable std::string last_screen_;
};

// Decodes UTF-8 into code points (bad bytes pass as themselves).
std::u32string utf8_to_u32(std::string_view text);
std::string u32_to_utf8(std::u32string_view text);

} // namespace test_support
