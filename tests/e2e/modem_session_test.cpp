// Navigor in a real terminal with the built-in modem: the user dials by hand in terminal mode,
// the far end talks and hangs up, and the program ends in its orderly shutdown with the map
// written back; and SIGHUP (the terminal going away) ends it the same way.
#include "tests/e2e/e2e_support.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

#include <csignal>

namespace e2e {
namespace {

// A small hand-drawn map with LF line ends, under a mixed-case name that the upper-cased
// argument must still find.
constexpr const char* map_name = "Test.Map";
constexpr const char* map_lf = "|   1---  17  |\n| hand drawn   |\n";
constexpr const char* map_crlf = "|   1---  17  |\r\n| hand drawn   |\r\n";

TEST(ModemSession, DialledByHandTheFarEndHangsUpAndTheMapIsWrittenBack) {
    E2E_SKIP_UNLESS_READY();
    ScratchDir dir;
    write_file(dir.file(map_name), map_lf);
    LoopbackListener far_end;
    ASSERT_TRUE(far_end.listening());

    TmuxSession pane(navigor_pane(dir, {"com1", "38400", "map:", "test.map"}));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for("Ready for modem dial commands!", 15000)) << pane.last_screen();
    const std::string banner = pane.capture_text();
    EXPECT_NE(banner.find("Navigor - Revision: C.2"), std::string::npos) << banner;
    EXPECT_NE(banner.find("Connected to COM1 at 38400 baud."), std::string::npos) << banner;
    EXPECT_NE(banner.find("Please use 'Esc' when Exiting program."), std::string::npos) << banner;
    EXPECT_NE(banner.find("(Typically 'ATDxxx-xxxx')"), std::string::npos) << banner;

    // Terminal mode types to the modem, which echoes the command and dials.
    const std::string dial = "ATD127.0.0.1:" + std::to_string(far_end.port());
    pane.send_text(dial);
    pane.send_key("Enter");
    ASSERT_TRUE(far_end.accept_call(10000)) << pane.capture_text();
    ASSERT_TRUE(pane.wait_for("CONNECT", 10000)) << pane.last_screen();
    EXPECT_NE(pane.last_screen().find(dial), std::string::npos) << pane.last_screen();

    // Both ways through: the far end's text on the screen, the user's keys at the far end.
    ASSERT_TRUE(far_end.send("\r\nHello from the far end\r\n"));
    ASSERT_TRUE(pane.wait_for("Hello from the far end", 10000)) << pane.last_screen();
    pane.send_text("hi there");
    EXPECT_TRUE(far_end.expect("hi there", 10000)) << far_end.received();
    EXPECT_FALSE(pane.pane_dead());

    // The far end hangs up: the modem says NO CARRIER and the program ends.
    far_end.close_call();
    const std::optional<int> status = pane.wait_exit(15000);
    ASSERT_TRUE(status.has_value()) << "navigor is still running:\n" << pane.last_screen();
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(read_file(dir.file(map_name)), map_crlf);
    // Written over the file that was found, atomically: no second file, no temporary left.
    EXPECT_EQ(dir.names(), std::vector<std::string>{map_name});
}

TEST(ModemSession, HangupSignalWritesTheMapBack) {
    E2E_SKIP_UNLESS_READY();
    ScratchDir dir;
    write_file(dir.file(map_name), map_lf);

    TmuxSession pane(navigor_pane(dir, {"map:", "test.map"}));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for("Ready for modem dial commands!", 15000)) << pane.last_screen();
    ASSERT_EQ(read_file(dir.file(map_name)), map_lf) << "the map is written only at the end";

    const int pid = pane.pane_pid();
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    const std::optional<int> status = pane.wait_exit(15000);
    ASSERT_TRUE(status.has_value()) << "navigor is still running:\n" << pane.last_screen();
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(read_file(dir.file(map_name)), map_crlf);
    EXPECT_EQ(dir.names(), std::vector<std::string>{map_name});
}

} // namespace
} // namespace e2e
