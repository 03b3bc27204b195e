// Navigor with its standard streams redirected, as a user runs it from a shell: the screen is the
// terminal's all the same (/dev/tty), words for the person reach the terminal, and files and
// pipes get only what is theirs; with no terminal at all the program says so and ends where it
// would first take the screen, while the command line and INITMAP work as before.
#include "tests/e2e/e2e_support.h"
#include "tests/support/child_process.h"
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr const char* map_lf = "|   1---  17  |\n";
constexpr const char* usage_first_line =
    "Use: navigor [com port] [baudnum] [7bit / 8bit] [odd / even]\n";
constexpr const char* no_terminal = "navigor: no terminal to show the screen on: standard input or "
                                    "output is not one, and /dev/tty cannot be opened (";

// navigor in dir through the shell (the redirections are the shell's).
PaneOptions shell_pane(const ScratchDir& dir, const std::string& command_line) {
    PaneOptions options = navigor_pane(dir, {});
    options.command = {"sh", "-c", command_line};
    return options;
}

std::string navigor() {
    return std::string("'") + NAVIGOR_PATH + "'";
}

// Plays the start of a session: the banner, the modem answering a command typed at the
// terminal, Esc; gives the exit status and leaves the normal screen to read.
std::optional<int> answer_and_leave(TmuxSession& pane) {
    if (!pane.wait_for("Ready for modem dial commands!", 15000)) return std::nullopt;
    pane.send_text("AT");
    pane.send_key("Enter");
    if (!pane.wait_for("OK", 10000)) return std::nullopt;
    pane.send_escape();
    return pane.wait_exit(15000);
}

TEST(RedirectedStreams, OutputToAFileLeavesTheScreenOnTheTerminalAndNothingInTheFile) {
    E2E_SKIP_UNLESS_READY();
    ScratchDir dir;
    write_file(dir.file("ZN.MAP"), map_lf);
    TmuxSession pane(shell_pane(dir, "exec " + navigor() + " com1 >out.txt"));
    ASSERT_TRUE(pane.started());
    EXPECT_EQ(answer_and_leave(pane), 1) << pane.last_screen();
    // The closing text is the person's, and the start-up's line is gone with the screen's clear.
    ASSERT_TRUE(pane.wait_for("*** PROGRAM TERMINATED ***", 5000)) << pane.last_screen();
    EXPECT_EQ(pane.capture_text().find("Hooking to Mouse Driver"), std::string::npos)
        << pane.capture_text();
    EXPECT_EQ(read_file(dir.file("out.txt")), "");
}

TEST(RedirectedStreams, APipedAnswerToTheMapQuestionAndKeysFromTheTerminal) {
    E2E_SKIP_UNLESS_READY();
    ScratchDir dir;
    write_file(dir.file("A.MAP"), map_lf);
    TmuxSession pane(
        shell_pane(dir, "printf 'A.MAP\\n' | " + navigor() + " map: missing.map >out.txt"));
    ASSERT_TRUE(pane.started());
    // The pipe's end is not the terminal going away: the program runs on, typed to at the pane.
    EXPECT_EQ(answer_and_leave(pane), 1) << pane.last_screen();
    ASSERT_TRUE(pane.wait_for("*** PROGRAM TERMINATED ***", 5000)) << pane.last_screen();
    const std::string screen = pane.capture_text();
    // (Its first line may have scrolled into the pane's history as tmux sized the pane.)
    EXPECT_NE(screen.find("Enter map file name:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Hooking to Mouse Driver"), std::string::npos) << screen;
    EXPECT_EQ(read_file(dir.file("out.txt")), "");
}

// What the shell's `sh -c` prints, the status last, run without a controlling terminal.
std::string run_without_terminal(const ScratchDir& dir, const std::string& command_line) {
    const CommandResult r = run_command(
        {"sh", "-c", "cd '" + dir.path() + "' && setsid -w " + command_line + "; echo \"[$?]\""});
    return r.out;
}

TEST(RedirectedStreams, WithNoTerminalAtAllTheProgramSaysSoWhereItWouldTakeTheScreen) {
    E2E_SKIP_UNLESS_READY();
    if (!program_in_path("setsid")) GTEST_SKIP() << "setsid is needed";
    ScratchDir dir;
    // INITMAP writes its template before the screen: that much still works.
    EXPECT_EQ(run_without_terminal(dir, navigor() + " map: new.map initmap </dev/null 2>err.txt"),
              "Hooking to Mouse Driver...[255]\n");
    EXPECT_EQ(read_file(dir.file("err.txt")).rfind(no_terminal, 0), 0u)
        << read_file(dir.file("err.txt"));
    EXPECT_TRUE(file_exists(dir.file("NEW.MAP")));

    // The usage text is the program's output, whether or not there is a terminal.
    EXPECT_EQ(run_without_terminal(dir, navigor() + " bogus </dev/null >usage.txt 2>/dev/null"),
              "[1]\n");
    EXPECT_EQ(read_file(dir.file("usage.txt")).rfind(usage_first_line, 0), 0u)
        << read_file(dir.file("usage.txt"));
}

} // namespace
} // namespace e2e
