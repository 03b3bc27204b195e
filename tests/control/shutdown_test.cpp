// The orderly end: every way into it, what it puts back and in which state it leaves the port and
// the files, and a second break arriving at any moment while it runs.
//
// shutdown runs once per process (it keeps how far it has got), so every run that reaches it is a
// test of its own: the tables here are parameterised tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "console/keyboard.h"
#include "control_fixture.h"
#include "platform/lines/scripted_line.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace control_test;

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The PIC mask writes that mask COM1's IRQ 4: serial_close's; serial_open only unmasks it.
int com1_masks(const pc::Headless& h) {
    int n = 0;
    for (uint8_t value : writes_to(h, pic_mask_port)) n += (value & 0x10) != 0;
    return n;
}

// ---- The ways into shutdown, each a whole run of the program.

struct Ending {
    const char* name;
    std::vector<std::string> args;
    std::function<void(pc::Headless&)> script;
};

const Ending endings[] = {
    {"EscInTerminalMode", {}, [](pc::Headless& h) { h.key(ks::esc); }},
    {"EscInGameMode", {}, [](pc::Headless& h) { h.key(ks::f(4)).key(ks::esc); }},
    {"NoCarrier", {}, [](pc::Headless& h) { h.receive("NO CARRIER\r\n"); }},
    {"Sighup", {}, [](pc::Headless& h) { h.wait_ms(200).signal(SIGHUP); }},
    {"Sigterm", {}, [](pc::Headless& h) { h.wait_ms(200).signal(SIGTERM); }},
    {"Sigint", {}, [](pc::Headless& h) { h.wait_ms(200).signal(SIGINT); }},
    {"CtrlCKey", {}, [](pc::Headless& h) { h.key(ks::ctrl_c); }},
    {"SigtermInGameMode",
     {},
     [](pc::Headless& h) { h.key(ks::f(4)).wait_ms(200).signal(SIGTERM); }},
    // A break while the dialler pauses between characters ends the wait for good.
    {"SigtermWhileDialling",
     {"bbs:", "5551234"},
     [](pc::Headless& h) { h.wait_ms(500).signal(SIGTERM); }},
};

class EndingTest : public test_support::ProgramAtStartWithParam<int> {};

using Shutdown = test_support::ProgramAtStart;
using SecondBreak = test_support::ProgramAtStart;

TEST_P(EndingTest, EndsInTheOrderlyShutdownWithTheMapWritten) {
    const Ending& e = endings[GetParam()];
    pc::Headless h;
    h.write_file("zn.map", map_as_written);
    e.script(h);
    CommandLine line(e.args);
    ProgramRun run = run_navigor(h, line);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(h.read_file("zn.map"), map_as_saved) << "the map is written at every orderly end";
    const std::string out = plain(h.out());
    EXPECT_EQ(out.substr(out.size() - terminated.size()), terminated);
    EXPECT_EQ(count_of(out, "PROGRAM TERMINATED"), 1);
    EXPECT_EQ(run.after, run.before) << "serial, tick and break vectors are put back";
    EXPECT_EQ(com1_masks(h), 1) << "the receive interrupt is masked once";
    if (std::string(e.name) == "SigtermWhileDialling") {
        EXPECT_LT(h.sent().size(), std::string("ATD5551234\r").size()) << h.sent();
    }
}

INSTANTIATE_TEST_SUITE_P(Shutdown, EndingTest,
                         testing::Range(0, int(sizeof endings / sizeof endings[0])),
                         [](const testing::TestParamInfo<int>& case_info) {
                             return std::string(endings[case_info.param].name);
                         });

// ---- What shutdown closes, puts back and leaves alone.

TEST_F(Shutdown, ClosesTheCaptureFileThenPutsTheVectorsBackAndLeavesTheModemUp) {
    pc::Headless h;
    h.write_file("zn.map", map_as_written);
    // Game mode, capture on, a line from the game, then Esc.
    h.key(ks::f(4)).key(ks::f(1)).wait_ms(100).receive("Hello from the game\r\n");
    h.wait_ms(100).key(ks::esc);
    CommandLine line({"save:", "log.txt"});
    ProgramRun run = run_navigor(h, line);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(h.read_file("LOG.TXT"), "Hello from the game\r\n") << "closed, so written out";
    EXPECT_EQ(save_file, -1);
    EXPECT_EQ(run.after, run.before);
    // Masking the IRQ is the last thing done to the hardware: the UART itself is not touched,
    // so DTR and RTS stay up and the modem keeps the call.
    const std::vector<pc::PortAccess>& log = h.port_log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().write);
    EXPECT_EQ(log.back().port, pic_mask_port);
    EXPECT_NE(log.back().value & 0x10, 0);
    pc::ScriptedLine* com1 = h.line(1);
    ASSERT_NE(com1, nullptr);
    EXPECT_TRUE(com1->dtr());
    EXPECT_TRUE(com1->rts());
    EXPECT_EQ(h.read_file("zn.map"), map_as_saved);
}

// A harness that runs the program again and again in one process puts its state back between
// the runs: the second run's shutdown takes every step again and writes the map once more.
TEST_F(Shutdown, RunsWholeAgainAfterTheProgramStateIsReset) {
    pc::Headless h;
    for (int run_number = 0; run_number < 2; ++run_number) {
        SCOPED_TRACE(run_number);
        h.reset();
        reset_program_state();
        h.write_file("zn.map", map_as_written);
        h.key(ks::esc);
        CommandLine line({});
        ProgramRun run = run_navigor(h, line);
        ASSERT_TRUE(run.result.exited);
        EXPECT_EQ(run.after, run.before) << "every vector put back";
        EXPECT_EQ(h.read_file("zn.map"), map_as_saved);
    }
}

TEST_F(Shutdown, InPolledModeThePortIsLeftAlone) {
    pc::Headless h;
    h.write_file("zn.map", map_as_written);
    h.key(ks::esc);
    CommandLine line({"noint"});
    ProgramRun run = run_navigor(h, line);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_TRUE(writes_to(h, pic_mask_port).empty()) << "the IRQ was never unmasked nor masked";
    EXPECT_EQ(run.after, run.before);
    EXPECT_EQ(h.read_file("zn.map"), map_as_saved);
}

// A map that cannot be written is the one fatal error of shutdown: no closing message, status
// 255, and still every vector put back.
TEST_F(Shutdown, AMapThatCannotBeWrittenIsFatalWithTheVectorsBack) {
    pc::Headless h;
    Vectors before;
    pc::RunResult result = h.run([&] {
        before = vectors_now();
        strcpy(settings.map_file_name, "nowhere/zn.map");
        strcpy(map_lines[0], "  1\n");
        hook_break();
        hook_tick();
        serial_open();
        shutdown();
    });
    Vectors after;
    h.run([&] { after = vectors_now(); });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    // The map goes to a rescue file in the home folder, named on a second line.
    const std::string err = plain(h.err());
    const std::string first = "\nABORT:- Could not write nowhere/zn.map\n";
    EXPECT_EQ(err.substr(0, first.size()), first);
    EXPECT_EQ(err.find("The map of this run is in " + h.home_dir() + "/zn.map.rescue-"),
              first.size())
        << err;
    EXPECT_EQ(h.out().find("TERMINATED"), std::string::npos);
    EXPECT_EQ(after, before);
}

// What start-up says about the map file comes before the screen is taken, and the screen covers it
// at once: it is said again after the closing message.
TEST_F(Shutdown, MapFileWarningsAreSaidAtStartUpAndAgainAfterTheEnd) {
    pc::Headless h;
    h.write_file("zn.map", map_as_written);
    h.write_file("zn.map.rescue-20240101-000000", "an earlier run's map");
    h.key(ks::esc);
    CommandLine line({});
    reset_program_state();
    pc::RunResult result = h.run([&] { navigor_main(line.argc(), line.argv()); });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    const std::string warning =
        "Warning: an earlier run left a rescue file: zn.map.rescue-20240101-000000\n";
    const std::string out = plain(h.out());
    EXPECT_EQ(out.rfind(warning + "Hooking to Mouse Driver...", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - terminated.size() - warning.size()), terminated + warning);
    EXPECT_EQ(plain(h.machine().closing_output()), terminated + warning)
        << "both are what the terminal shows once it is given back";
}

// A read-only map: said at start-up; at the end the save fails, and the warning comes again
// before the fatal error.
TEST_F(Shutdown, AReadOnlyMapIsSaidAtStartUpAndEndsInTheFatalError) {
    pc::Headless h;
    h.write_file("zn.map", map_as_written);
    chmod((h.dir() + "/zn.map").c_str(), 0444);
    h.key(ks::esc);
    CommandLine line({});
    ProgramRun run = run_navigor(h, line);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 255);
    const std::string warning =
        "Warning: zn.map cannot be written back; changes will go to a rescue file\n";
    EXPECT_EQ(plain(h.out()).rfind(warning + "Hooking to Mouse Driver...", 0), 0u);
    EXPECT_EQ(plain(h.err()), warning + "\nABORT:- Could not write zn.map\n"
                                        "No rescue file was needed: this run did not change the "
                                        "map\n");
    EXPECT_EQ(h.read_file("zn.map"), map_as_written);
    EXPECT_EQ(run.after, run.before);
}

// ---- A second break while shutdown runs.

// COM1's line, which raises the break at the n-th request of the machine after it is armed (every
// request services the lines just before it runs a pending break). It also notes at which request
// the break vector was first seen back as start-up found it.
class BreakingLine : public pc::ScriptedLine {
  public:
    void arm(int n) {
        countdown_ = n;
        requests_ = 0;
        restored_at_ = 0;
    }
    int requests() const { return requests_; }
    int restored_at() const { return restored_at_; }
    void service(int64_t now_ns) override {
        ScriptedLine::service(now_ns);
        ++requests_;
        if (restored_at_ == 0 && !pc::Machine::current().interrupts().hooked(0x23))
            restored_at_ = requests_;
        if (countdown_ > 0 && --countdown_ == 0) pc::Machine::current().break_signal();
    }

  private:
    int countdown_ = 0;
    int requests_ = 0;
    int restored_at_ = 0;
};

enum class Entry { esc, brk };

struct BreakRun {
    pc::RunResult result;
    Vectors before;
    Vectors after;
    int requests = 0;    // from the arming to the end
    int restored_at = 0; // the request at which the break vector was back
};

// Start-up as far as shutdown needs, then shutdown entered directly (as Esc does) or by a break,
// with a second break at the n-th request from there (never, for n = 0).
BreakRun run_shutdown(pc::Headless& h, Entry entry, int n) {
    reset_program_state();
    auto owned = std::make_unique<BreakingLine>();
    BreakingLine* com1 = owned.get();
    h.machine().io().attach(1, std::move(owned));
    BreakRun run;
    run.result = h.run([&] {
        run.before = vectors_now();
        strcpy(map_lines[0], "  1\n");
        hook_break();
        hook_tick();
        serial_open();
        if (entry == Entry::esc) {
            com1->arm(n);
            shutdown();
        }
        // The break runs at the next request, before that request does anything.
        pc::Machine::current().break_signal();
        com1->arm(n);
        (void)key_available();
        ADD_FAILURE() << "the break did not end the program";
    });
    run.requests = com1->requests();
    run.restored_at = com1->restored_at();
    com1->arm(0);
    h.run([&] { run.after = vectors_now(); });
    return run;
}

class SecondBreakTest : public test_support::ProgramAtStartWithParam<std::tuple<Entry, int>> {};

TEST_P(SecondBreakTest, NoStepRepeatsAndTheMapIsWritten) {
    const auto [entry, n] = GetParam();
    pc::Headless h;
    BreakRun run = run_shutdown(h, entry, n);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.after, run.before);
    EXPECT_EQ(com1_masks(h), 1) << "serial_close ran once";
    const int messages = count_of(h.out(), "PROGRAM TERMINATED");
    EXPECT_LE(messages, 1);
    // Until the break vector is back, a second break changes nothing: the map is written and the
    // message shown. From then on a break has DOS's default effect, the end with status 1, which
    // can cut the map save short; the save is atomic, so the old map is then still whole. A break
    // noted while shutdown runs as the break handler waits for the next request.
    ASSERT_GT(run.restored_at, 0);
    const int takes_effect_at = entry == Entry::brk ? n + 1 : n;
    if (n == 0 || takes_effect_at < run.restored_at) {
        EXPECT_EQ(h.read_file("zn.map"), "  1\r\n");
        EXPECT_EQ(messages, 1);
    } else if (messages == 0) {
        const std::string map = h.read_file("zn.map");
        EXPECT_TRUE(map == "  1\r\n" || map.empty()) << map;
    }
}

// Enough requests to cover the whole of shutdown, which takes fewer (checked below).
constexpr int shutdown_requests_covered = 30;

TEST_F(SecondBreak, ShutdownTakesFewerRequestsThanTheTableCovers) {
    pc::Headless h;
    BreakRun run = run_shutdown(h, Entry::esc, 0);
    ASSERT_TRUE(run.result.exited);
    EXPECT_LT(run.requests, shutdown_requests_covered);
    EXPECT_GT(run.requests, 5);
}

INSTANTIATE_TEST_SUITE_P(Shutdown, SecondBreakTest,
                         testing::Combine(testing::Values(Entry::esc, Entry::brk),
                                          testing::Range(0, shutdown_requests_covered)),
                         [](const testing::TestParamInfo<std::tuple<Entry, int>>& case_info) {
                             return std::string(std::get<0>(case_info.param) == Entry::esc
                                                    ? "Esc"
                                                    : "Break") +
                                    "_AtRequest" + std::to_string(std::get<1>(case_info.param));
                         });

} // namespace
