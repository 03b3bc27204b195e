// The board over a loopback socket: negotiation, the welcome screen and menu, the door's
// title screen, leaving the game and saying goodbye; and the command line.
#include "sim_harness.h"

#include <gtest/gtest.h>

using namespace simtest;

TEST(Board, NegotiatesThenShowsTheColouredWelcomeAndTheMenu) {
    SimServer sim;
    EXPECT_EQ(sim.listening_line(), "listening on 127.0.0.1:" + std::to_string(sim.port()) + "\n");
    TestCaller caller(sim.port());
    const std::string screen = caller.read_until("Your choice? ");
    // Telnet for WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO BINARY and WILL BINARY, three bytes each.
    // The length of 12 is needed because option 0 puts zero bytes inside the literal.
    EXPECT_EQ(caller.commands(),
              std::string("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00", 12));
    EXPECT_NE(screen.find("\x1b[1;34m"), std::string::npos) << "ANSI colour";
    EXPECT_NE(screen.find("\xc9\xcd\xcd"), std::string::npos) << "code page 437 box drawing";
    EXPECT_NE(screen.find("[Z] Zentarium"), std::string::npos);
    EXPECT_NE(screen.find("[G] Goodbye"), std::string::npos);
    EXPECT_TRUE(line_ends_are_crlf(screen));

    // The client's agreement draws no further negotiation; an unknown key shows the menu again.
    caller.send(std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00"
                            "x",
                            13));
    const std::string again = caller.read_until("Your choice? ");
    // commands() still holds the opening twelve bytes, so the same size means that nothing was
    // sent in reply to the client's agreement.
    EXPECT_EQ(caller.commands().size(), 12u);
    EXPECT_NE(again.find("[Z] Zentarium"), std::string::npos);
}

TEST(Board, DoorShowsTheWelcomeLineAndPausesBeforeTheFirstSector) {
    SimServer sim;
    TestCaller caller(sim.port());
    caller.read_until("Your choice? ");
    caller.send("z");
    const std::string title = caller.read_until("[Press any key]");
    EXPECT_NE(title.find("\r\n              Welcome to Zentarium\r\n"), std::string::npos);
    EXPECT_EQ(title.find("\x1b"), std::string::npos) << "the door's text is not coloured";
    // The door pauses twice and the pauses differ: this one ends at any key, the next at ENTER
    // alone.
    caller.send("q"); // any key
    caller.read_until("[ENTER] to continue");
    caller.send("x "); // only ENTER continues
    // Silence for 300 ms shows that neither the x nor the space was echoed or taken as ENTER.
    EXPECT_EQ(caller.read_for(300), "");
    caller.send("\r");
    const std::string first = caller.read_until("ZN2 Command? ");
    // The first line beginning "Sector " carries the sector number.
    const std::string all = caller.transcript();
    const auto at = all.find("\r\nSector ");
    ASSERT_NE(at, std::string::npos);
    // at + 2 steps over the line end that the search included, and 15 is the length of the
    // expected text.
    EXPECT_EQ(all.substr(at + 2, 15), "Sector  : 1 in ");
    EXPECT_NE(first.find("\r\nPort   : Zentarium Prime, class 0 (Special)\r\n"), std::string::npos);
    // Cuts off the prompt "ZN2 Command? ", 13 characters long, so the check covers the text before
    // it.
    EXPECT_TRUE(line_ends_are_crlf(all.substr(0, all.size() - 13)));
}

TEST(Board, QuitAsksFirstThenReturnsToTheMenuAndTheGameResumes) {
    SimServer sim;
    TestCaller caller(sim.port());
    enter_game(caller);
    caller.send("Q");
    // The board echoes the key before asking. The N in brackets is the default answer.
    EXPECT_EQ(caller.read_until("(Y/N) [N] "), "Q\r\nLeave Zentarium for now? (Y/N) [N] ");
    caller.send("N");
    caller.read_until("ZN2 Command? ");
    caller.send("I");
    EXPECT_NE(caller.read_until("ZN2 Command? ").find("Credits : 5000\r\n"), std::string::npos);
    // Both keys go out together, so the Y is already waiting when the question is asked.
    caller.send("QY");
    const std::string back = caller.read_until("Your choice? ");
    EXPECT_NE(back.find("Y\r\nReturning to the board's main menu...\r\n"), std::string::npos);
    EXPECT_NE(back.find("[Z] Zentarium"), std::string::npos);

    // Goes back in on the same connection; the menu's prompt has already been read above.
    const std::string again = enter_game(caller, true);
    EXPECT_NE(again.find("              Welcome to Zentarium\r\n"), std::string::npos);
    EXPECT_NE(again.find("Sector  : 1 in "), std::string::npos);
}

TEST(Board, GoodbyeClosesTheConnection) {
    SimServer sim;
    TestCaller caller(sim.port());
    caller.read_until("Your choice? ");
    caller.send("G");
    EXPECT_NE(caller.read_until("Goodbye").find("G\r\n"), std::string::npos);
    EXPECT_TRUE(caller.closed_within(5000));
    // Ending one call must not end the server.
    EXPECT_TRUE(sim.stop_and_check_alive());
}

TEST(CommandLine, BadOptionsGiveUsageAndStatusTwo) {
    // Covers an unknown option, a missing value, numbers out of range or with trailing letters, a
    // negative seed, a value given to a plain switch, and a stray argument.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},       {"--port"},         {"--port", "70000"},
        {"--port", "12x"}, {"--sectors", "0"}, {"--sectors", "1001"},
        {"--seed", "-1"},  {"--stdio=yes"},    {"extra"}};
    for (const auto& args : bad) {
        const RunResult result = run_sim(args, "");
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_NE(result.err.find("usage: zentarium-sim"), std::string::npos) << args[0];
        // Usage after an error goes to standard error and leaves standard output empty, while
        // --help below prints to standard output with status 0.
        EXPECT_EQ(result.out, "") << args[0];
    }
    const RunResult help = run_sim({"--help"}, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--sectors N"), std::string::npos);
}

TEST(CommandLine, StdioServesOneCallerWithoutTelnet) {
    // Z opens the door and the two newlines pass its pauses, the second one standing for ENTER. D
    // shows the sector, Q and Y leave the game, and G says goodbye. The options are given in both
    // forms, with = and as a separate argument.
    const RunResult result = run_sim({"--stdio", "--seed=5", "--sectors", "50"}, "Z\n\nDQYG");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find('\xff'), std::string::npos) << "no telnet on a plain line";
    EXPECT_NE(result.out.find("              Welcome to Zentarium\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("ZN2 Command? D\r\n\r\nSector  : 1 in "), std::string::npos);
    EXPECT_NE(result.out.find("Returning to"), std::string::npos);
    EXPECT_NE(result.out.find("Goodbye"), std::string::npos);
    // End of input ends the call too.
    EXPECT_EQ(run_sim({"--stdio"}, "Z").status, 0);
}
