// Standard output and error as the program writes them before game mode.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "console/std_output.h"
#include "platform/headless/headless.h"
#include "tests/support/program_at_start.h"

namespace {

using StdOutput = test_support::ProgramAtStart;

TEST_F(StdOutput, WritesReachTheirStreams) {
    pc::Headless h;
    const std::string long_name(700, 'n');
    h.run([&] {
        stdout_puts("Dialling ");
        stdout_printf("%s %d|", long_name.c_str(), 38400);
        stdout_putc('!');
        stdout_write("ab\0c", 4);
        stderr_puts("\nABORT:- bad\n");
    });
    EXPECT_EQ(h.out(), "Dialling " + long_name + " 38400|!" + std::string("ab\0c", 4));
    EXPECT_EQ(h.err(), "\nABORT:- bad\n");
}

TEST_F(StdOutput, RingBellIsByteSeven) {
    pc::Headless h;
    h.run([] {
        set_video_mode(3); // the console counts the bells once the screen is in use
        ring_bell();
        ring_bell();
    });
    EXPECT_EQ(h.out(), "\a\a");
    EXPECT_EQ(h.bells(), 2);
}

} // namespace
