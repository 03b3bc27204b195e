// The terminal front end for real, inside tmux: the test driver (driver/terminal_test_driver.cpp)
// draws every glyph and colour and echoes keys, mouse reports, the shift byte and breaks; the
// tests type into its pane, send xterm mouse reports, resize it, signal it, and read its screen.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

namespace {

using test_support::TmuxSession;

constexpr int glyph_rows = 8; // 32 codes a row, from row 0
constexpr int colour_row = 9; // a row per background, a column per foreground
constexpr int blink_row = 18; // "BLINK", bright yellow on black, blinking
constexpr int keys_row = 20;  // "KEYS" and the last keystrokes, the newest first
constexpr int mouse_row = 21; // "MOUSE buttons x y"
constexpr int shift_row = 22; // "SHIFT" and the shift byte in hex
constexpr int break_row = 23; // "BREAK n"
constexpr int pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7}; // the PC's blue is 1, ANSI's is 4

// The driver as the pane's shell runs it; streams redirects or pipes its standard streams.
std::string driver_command(const std::string& streams) {
    // A C locale on purpose: the front end must still render every glyph.
    // Then the shell tells the terminal's line mode and stays a while, so the pane's modes can
    // still be read.
    const std::string driver = std::string("env LC_ALL=C ") + DRIVER_PATH;
    std::string command = driver + " " + streams;
    const size_t at = streams.find("DRIVER");
    if (at != std::string::npos) command = std::string(streams).replace(at, 6, driver);
    return command + "; echo \"status $?\"; stty -a | grep -q ' icanon' && echo cooked || echo raw;"
                     " exec sleep 60";
}

// A file of the test's own in a scratch folder, removed at the end.
class ScratchFile {
  public:
    const std::string& path() const { return path_; }
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    test_support::ScratchDir dir_{"navigor-terminal"};
    std::string path_ = dir_.file("file");
};

class TerminalInTmux : public ::testing::Test {
  protected:
    // streams: what follows the driver on the shell's line ("> FILE"), or a whole pipeline with
    // DRIVER where the driver stands in it.
    void start(const std::vector<std::vector<std::string>>& setup = {},
               const std::string& streams = "") {
        ASSERT_EQ(test_support::run_command({"tmux", "-V"}).out.rfind("tmux ", 0), 0u)
            << "tmux is needed";
        test_support::PaneOptions pane;
        pane.command = {"sh", "-c", driver_command(streams)};
        pane.columns = 100;
        pane.rows = 30;
        pane.setup = setup;
        session_ = std::make_unique<TmuxSession>(pane);
        ASSERT_TRUE(session_->started());
        ASSERT_TRUE(session_->wait_for_row(keys_row, "KEYS")) << screen_text();
    }

    std::string screen_text() const {
        std::string text;
        for (const std::string& row : session_->capture()) text += row + "\n";
        return text;
    }

    // Sends one key (its own send-keys, as an Esc must be) and waits until the driver shows it.
    void key(const std::vector<std::string>& names, const std::string& code, bool literal = false) {
        if (literal)
            session_->send_text(names[0]);
        else
            session_->send_keys(names);
        history_ = (" " + code + history_).substr(0, 75);
        EXPECT_TRUE(session_->wait_for_row(keys_row, "KEYS" + history_))
            << names[0] << " should give " << code << "\n"
            << screen_text();
    }

    // Ends the driver with 'q' and gives the pane's rows from the first that starts with first
    // to the shell's word on the line mode.
    std::vector<std::string> rows_at_the_end(const std::string& first) {
        session_->send_keys({"q"});
        // The first line may have scrolled into the pane's history as tmux sized the pane.
        std::vector<std::string> rows;
        // The shell's "cooked" line comes last, after the status.
        auto ended = [&] {
            rows = session_->capture(false, true);
            return std::find(rows.begin(), rows.end(), "cooked") != rows.end();
        };
        if (!TmuxSession::wait_until(ended)) return {"never ended:", screen_text()};
        const auto from = std::find_if(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.rfind(first, 0) == 0;
        });
        const auto to = std::find(from, rows.end(), "cooked");
        return std::vector<std::string>(from, to == rows.end() ? to : to + 1);
    }

    // Mouse reports off, the normal screen back, the cursor shown.
    void expect_terminal_restored() const {
        EXPECT_EQ(session_->format("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} "
                                   "#{cursor_flag}"),
                  "0 0 0 1");
    }

    // The pane's shell runs the driver as its child.
    pid_t driver_pid() const {
        const std::string shell = session_->format("#{pane_pid}");
        std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
        pid_t pid = 0;
        children >> pid;
        return pid;
    }

    std::unique_ptr<TmuxSession> session_;
    std::string history_;
};

std::string glyph_row_text(int row) {
    std::string text;
    for (int code = row * 32; code < row * 32 + 32; ++code)
        pc::append_utf8(text, pc::cp437_to_unicode(uint8_t(code)));
    while (!text.empty() && text.back() == ' ') text.pop_back(); // capture-pane trims blanks
    return text;
}

// A cell of a captured screen with the colours and attributes its SGR sequences gave it.
struct StyledCell {
    std::string glyph;
    int fg = -1; // -1 is the terminal's default
    int bg = -1;
    bool blink = false;
};

void apply_sgr(const std::vector<int>& params, StyledCell& style) {
    if (params.empty()) style = StyledCell{};
    for (size_t i = 0; i < params.size(); ++i) {
        const int p = params[i];
        if (p == 0)
            style = StyledCell{};
        else if (p == 5)
            style.blink = true;
        else if (p == 25)
            style.blink = false;
        else if (p >= 30 && p <= 37)
            style.fg = p - 30;
        else if (p == 39)
            style.fg = -1;
        else if (p >= 40 && p <= 47)
            style.bg = p - 40;
        else if (p == 49)
            style.bg = -1;
        else if (p >= 90 && p <= 97)
            style.fg = p - 90 + 8;
        else if (p >= 100 && p <= 107)
            style.bg = p - 100 + 8;
        else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
            (p == 38 ? style.fg : style.bg) = params[i + 2];
            i += 2;
        }
    }
}

// capture-pane -e gives attributes as changes that carry on from row to row.
std::vector<std::vector<StyledCell>> styled(const std::vector<std::string>& rows) {
    std::vector<std::vector<StyledCell>> out;
    StyledCell style;
    for (const std::string& row : rows) {
        std::vector<StyledCell> cells;
        for (size_t i = 0; i < row.size();) {
            if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
                std::vector<int> params;
                int value = 0;
                bool any = false;
                for (i += 2; i < row.size() && (isdigit(row[i]) || row[i] == ';'); ++i) {
                    if (row[i] == ';') {
                        params.push_back(value);
                        value = 0;
                        any = false;
                    } else {
                        value = value * 10 + (row[i] - '0');
                        any = true;
                    }
                }
                if (any || !params.empty()) params.push_back(value);
                if (i < row.size() && row[i] == 'm') apply_sgr(params, style);
                ++i;
                continue;
            }
            size_t length = 1;
            while (i + length < row.size() && (row[i + length] & 0xC0) == 0x80) ++length;
            StyledCell cell = style;
            cell.glyph = row.substr(i, length);
            cells.push_back(cell);
            i += length;
        }
        out.push_back(cells);
    }
    return out;
}

TEST_F(TerminalInTmux, DrawsEveryGlyphOfCodePage437) {
    start();
    for (int row = 0; row < glyph_rows; ++row)
        EXPECT_EQ(session_->row(row), glyph_row_text(row)) << "glyph row " << row;
}

TEST_F(TerminalInTmux, DrawsSixteenForegroundsOnEightBackgroundsAndBlink) {
    start();
    const auto cells = styled(session_->capture(true));
    ASSERT_GT(cells.size(), size_t(blink_row));
    for (int bg = 0; bg < 8; ++bg) {
        const std::vector<StyledCell>& row = cells[size_t(colour_row + bg)];
        ASSERT_GE(row.size(), 16u) << "row " << colour_row + bg;
        for (int fg = 0; fg < 16; ++fg) {
            const StyledCell& c = row[size_t(fg)];
            EXPECT_EQ(c.glyph, std::string(1, "0123456789ABCDEF"[fg]));
            EXPECT_EQ(c.fg, pc_to_ansi[fg & 7] + (fg & 8)) << "fg " << fg << " bg " << bg;
            EXPECT_EQ(c.bg, pc_to_ansi[bg]) << "fg " << fg << " bg " << bg;
            EXPECT_FALSE(c.blink);
        }
    }
    const std::vector<StyledCell>& blink = cells[blink_row];
    ASSERT_GE(blink.size(), 5u);
    for (int col = 0; col < 5; ++col) {
        EXPECT_EQ(blink[size_t(col)].glyph, std::string(1, "BLINK"[col]));
        EXPECT_TRUE(blink[size_t(col)].blink);
        EXPECT_EQ(blink[size_t(col)].fg, 3 + 8); // PC 14, bright yellow
        EXPECT_EQ(blink[size_t(col)].bg, 0);
    }
}

TEST_F(TerminalInTmux, TypedKeysArriveAsPcKeystrokes) {
    start();
    const struct {
        const char* name;
        const char* code;
        const char* shift; // the shift byte the key leaves, or nullptr when it tells none
    } keys[] = {
        {"a", "1E61", nullptr},      {"A", "1E41", nullptr},   {"Enter", "1C0D", nullptr},
        {"BSpace", "0E08", nullptr}, {"Tab", "0F09", nullptr}, {"Escape", "011B", nullptr},
        {"M-x", "2D00", nullptr},    {"M-1", "7800", nullptr}, {"C-e", "1205", nullptr},
        {"F1", "3B00", "00"},        {"F5", "3F00", "00"},     {"F12", "8600", "00"},
        {"Up", "4800", "00"},        {"Left", "4B00", "00"},   {"Home", "4700", "00"},
        {"End", "4F00", "00"},       {"IC", "5200", "00"},     {"DC", "5300", "00"},
        {"PPage", "4900", "00"},     {"NPage", "5100", "00"},  {"C-Left", "7300", "04"},
        {"S-F3", "5600", "02"},      {"M-F1", "6800", "08"},   {"Down", "5000", "00"},
    };
    for (const auto& k : keys) {
        key({k.name}, k.code);
        if (k.shift) {
            EXPECT_TRUE(session_->wait_for_row(shift_row, std::string("SHIFT ") + k.shift))
                << k.name << "\n"
                << screen_text();
        }
    }
    key({"\xc3\xa9"}, "0082", true); // é, typed on a UTF-8 terminal, is code page 437's 82h
}

TEST_F(TerminalInTmux, MouseReportsMoveThePointerAndHoldButtons) {
    start();
    const struct {
        const char* report;
        const char* mouse;
        const char* shift;
    } reports[] = {
        {"\x1b[<0;11;6M", "MOUSE 1 80 40", "SHIFT 00"},     // left pressed on column 10, row 5
        {"\x1b[<32;21;11M", "MOUSE 1 160 80", "SHIFT 00"},  // dragged
        {"\x1b[<0;21;11m", "MOUSE 0 160 80", "SHIFT 00"},   // released
        {"\x1b[<6;200;90M", "MOUSE 2 632 192", "SHIFT 02"}, // Shift-right beyond the screen
        {"\x1b[<2;200;90m", "MOUSE 0 632 192", "SHIFT 00"}, // released, Shift let go
        {"\x1b[<25;1;1M", "MOUSE 4 0 0", "SHIFT 0C"},       // Alt-Ctrl-middle
        {"\x1b[<64;30;3M", "MOUSE 4 0 0", "SHIFT 0C"},      // the wheel is no button
        {"\x1b[<35;41;13M", "MOUSE 0 320 96", "SHIFT 00"},  // moved with nothing held
    };
    for (const auto& r : reports) {
        session_->send_text(r.report);
        EXPECT_TRUE(session_->wait_for_row(mouse_row, r.mouse)) << r.mouse << "\n" << screen_text();
        EXPECT_TRUE(session_->wait_for_row(shift_row, r.shift)) << r.mouse << "\n" << screen_text();
    }
    // A malformed report is dropped whole: no part of it comes out as typed keys.
    session_->send_text("\x1b[<0;5M");
    key({"z"}, "2C7A");
}

TEST_F(TerminalInTmux, RingsTheBell) {
    const test_support::ScratchDir dir("navigor-bells");
    ASSERT_FALSE(dir.path().empty());
    const std::string bells = dir.file("bells");
    start({{"set", "-g", "bell-action", "any"},
           {"set", "-gw", "monitor-bell", "on"},
           {"set-hook", "-g", "alert-bell", "run-shell 'echo bell >> " + bells + "'"}});
    auto count = [&] {
        std::ifstream in(bells);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line == "bell";
        return n;
    };
    key({"b"}, "3062");
    EXPECT_TRUE(TmuxSession::wait_until([&] { return count() == 1; })) << count();
    key({"b"}, "3062");
    EXPECT_TRUE(TmuxSession::wait_until([&] { return count() == 2; })) << count();
}

TEST_F(TerminalInTmux, CtrlCAndSignalsAreTheBreak) {
    start();
    session_->send_keys({"C-c"});
    EXPECT_TRUE(session_->wait_for_row(break_row, "BREAK 1")) << screen_text();
    const pid_t pid = driver_pid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGINT);
    EXPECT_TRUE(session_->wait_for_row(break_row, "BREAK 2")) << screen_text();
    kill(pid, SIGHUP);
    EXPECT_TRUE(session_->wait_for_row(break_row, "BREAK 3")) << screen_text();
    key({"x"}, "2D78"); // and the program runs on
    // SIGTERM is the break too; at that break the driver ends, as the program's shutdown does.
    kill(pid, SIGTERM);
    std::vector<std::string> rows;
    auto ended = [&] {
        rows = session_->capture(false, true);
        return std::find(rows.begin(), rows.end(), "status 143") != rows.end();
    };
    ASSERT_TRUE(TmuxSession::wait_until(ended)) << screen_text();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "BREAK 4 ends the driver"), rows.end())
        << screen_text();
}

TEST_F(TerminalInTmux, ASmallTerminalIsToldToGrowAndTheScreenComesBack) {
    start();
    session_->resize(70, 20);
    EXPECT_TRUE(TmuxSession::wait_until([&] {
        return session_->row(0).rfind("This terminal has 70 x 20 cells; Navigor needs at least "
                                      "80 x 25.",
                                      0) == 0;
    })) << screen_text();
    session_->send_keys({"k"}); // the program runs on meanwhile, unseen
    session_->resize(100, 30);
    EXPECT_TRUE(session_->wait_for_row(0, glyph_row_text(0))) << screen_text();
    EXPECT_TRUE(session_->wait_for_row(keys_row, "KEYS 256B")) << screen_text();
}

TEST_F(TerminalInTmux, TheEndRestoresTheTerminalAndShowsTheLastWords) {
    start();
    // What the driver wrote before the screen and at its end, and the shell after it; the
    // unfinished "taking the screen..." left nothing, as the screen's first clear removes it.
    const std::vector<std::string> expected = {
        "before the screen",
        "closing words \xc2\xa2", // the colour escape dropped, 9Bh as ¢
        "a warning",
        "status 7",
        "cooked",
    };
    EXPECT_EQ(rows_at_the_end("before the screen"), expected);
    expect_terminal_restored();
}

// With standard output redirected the screen is the terminal all the same, and the words meant
// for the person are written to it; none of it, no escape either, reaches the file.
TEST_F(TerminalInTmux, WithItsOutputRedirectedTheScreenStaysOnTheTerminal) {
    const ScratchFile out;
    start({}, "> " + out.path());
    EXPECT_EQ(session_->row(0), glyph_row_text(0));
    key({"x"}, "2D78");
    const std::vector<std::string> expected = {
        "before the screen", "closing words \xc2\xa2", "a warning", "status 7", "cooked",
    };
    EXPECT_EQ(rows_at_the_end("before the screen"), expected);
    expect_terminal_restored();
    EXPECT_EQ(out.text(), "");
}

// A piped standard input answers the question; the keyboard is the terminal's, and the end of
// the pipe is not the terminal going away (which would be a break).
TEST_F(TerminalInTmux, WithItsInputPipedTheKeysComeFromTheTerminal) {
    start({}, "printf 'A.MAP\\n' | DRIVER ask");
    EXPECT_TRUE(session_->wait_for_row(19, "ANSWER A.MAP")) << screen_text();
    key({"x"}, "2D78");
    EXPECT_EQ(session_->row(break_row), "") << screen_text();
    // The question stays on the normal screen; the answer came from the pipe, unechoed.
    const std::vector<std::string> expected = {
        "Enter a name: before the screen",
        "closing words \xc2\xa2",
        "a warning",
        "status 7",
        "cooked",
    };
    EXPECT_EQ(rows_at_the_end("Enter a name:"), expected);
    expect_terminal_restored();
}

} // namespace

// A crash cannot go through the orderly end, but the terminal must still come back: the line mode,
// the normal screen, mouse reports off, the cursor shown; with standard output redirected too.
struct Crash {
    const char* name;
    const char* key; // the driver's: 'c' aborts, 'v' dies of a segmentation fault
    const char* streams;
};

void PrintTo(const Crash& c, std::ostream* os) {
    *os << c.name;
}

class TerminalAfterACrash : public TerminalInTmux, public ::testing::WithParamInterface<Crash> {};

TEST_P(TerminalAfterACrash, IsRestored) {
    start({}, GetParam().streams);
    session_->send_keys({GetParam().key});
    std::vector<std::string> rows;
    auto told = [&] {
        rows = session_->capture(false, true);
        return std::find(rows.begin(), rows.end(), "cooked") != rows.end() ||
               std::find(rows.begin(), rows.end(), "raw") != rows.end();
    };
    ASSERT_TRUE(TmuxSession::wait_until(told)) << screen_text();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "cooked"), rows.end()) << screen_text();
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(AbortAndFault, TerminalAfterACrash,
                         ::testing::Values(Crash{"Abort", "c", ""}, Crash{"Fault", "v", ""},
                                           Crash{"AbortWithOutputRedirected", "c", "> /dev/null"},
                                           Crash{"FaultWithOutputRedirected", "v", "> /dev/null"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });
