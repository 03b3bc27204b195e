// The batch front end: the standard streams byte for byte, the exit status, and a program that
// reaches for what a batch run does not have ends as a fault instead of hanging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/batch/batch.h"
#include "platform/pc.h"

namespace {

// Runs small programs through pc::run_batch inside the test process and checks the exit status and
// the exact bytes on both output streams. Each test hands a lambda to run, which puts pipes in
// place of the standard streams, waits for the program to end and returns what the pipes hold as a
// BatchRun. The tests share no state, since every run makes its own pipes.
struct BatchRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until read gives 0 (end of file) or -1 (error). On a pipe, end of file comes only once
// every write end is closed, so a caller that still holds one would block here.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

// Runs program with its standard input holding stdin_text; standard output goes to out_path when
// one is given.
BatchRun run(const std::function<void()>& program, const std::string& stdin_text = {},
             const char* out_path = nullptr) {
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    // The whole input goes in before anything reads it, so stdin_text must fit in the pipe's
    // buffer or this write blocks. Closing the write end next lets the program see the end of its
    // input.
    EXPECT_EQ(::write(in[1], stdin_text.data(), stdin_text.size()), ssize_t(stdin_text.size()));
    ::close(in[1]);
    const int out_fd = out_path ? ::open(out_path, O_WRONLY) : out[1];
    BatchRun r;
    // Nothing empties the output pipes until this returns, so a program that writes more than a
    // pipe holds would block.
    r.status = pc::run_batch("tool", program, {in[0], out_fd, err[1]});
    if (out_path) ::close(out_fd);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    r.out = drain(out[0]);
    r.err = drain(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    return r;
}

TEST(Batch, StreamsPassByteForByteAndTheStatusIsTheProgramsExit) {
    const BatchRun r = run(
        [] {
            std::string line;
            // ch is an int so that the negative end mark stays distinct from byte 0xFF, which a
            // signed char would turn into -1.
            for (int ch; (ch = pc::dos_read_stdin()) >= 0;) line += char(ch);
            const std::string out = "read " + line + "\n\x1b[0m\xff";
            pc::dos_write(1, out.data(), out.size());
            pc::dos_write(2, "warned\n", 7);
            pc::dos_exit(3);
        },
        "a\r\nb");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "read a\r\nb\n\x1b[0m\xff");
    EXPECT_EQ(r.err, "warned\n");
}

TEST(Batch, AProgramThatReturnsEndsWithStatus0) {
    EXPECT_EQ(run([] {}).status, 0);
}

TEST(Batch, FaultsEndWithTheirMessageAndStatus255) {
    struct Case {
        const char* name;
        std::function<void()> program;
        std::string message;
    };
    const Case cases[] = {
        {"an exception", [] { throw std::runtime_error("boom"); }, "tool: boom\n"},
        {"something not an exception", [] { throw 7; },
         "tool: an unexpected error ended the program\n"},
        {"the screen", [] { pc::bios_set_video_mode(3); },
         "tool: the program used the screen, the keyboard or the mouse, which a batch run does "
         "not have\n"},
        {"the keyboard", [] { pc::bios_read_key(); },
         "tool: the program used the screen, the keyboard or the mouse, which a batch run does "
         "not have\n"},
        {"waiting for a byte on a line that is never wired",
         [] {
             // The loop has no exit of its own, so the test finishes only because run_batch breaks
             // it off.
             for (;;) pc::port_in(0x3fd);
         },
         "tool: the program waited for input that a batch run never gives\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchRun r = run(c.program);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.message);
    }
}

TEST(Batch, WaitingForTheClockSleepsAndReturns) {
    const BatchRun r = run([] {
        for (int i = 0; i < 2000; ++i) pc::release_time_slice();
        pc::dos_write(1, "done", 4);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "done");
}

TEST(Batch, StandardOutputThatCannotBeWrittenIsNoSuccess) {
    // On Linux, every write to /dev/full fails with ENOSPC. The program itself returns normally,
    // which would otherwise give status 0.
    const BatchRun failed = run([] { pc::dos_write(1, "x", 1); }, {}, "/dev/full");
    EXPECT_EQ(failed.status, 255);
    EXPECT_EQ(failed.err, "tool: could not write standard output: No space left on device\n");
    // A program that fails on its own terms keeps its status.
    const BatchRun exited = run(
        [] {
            pc::dos_write(1, "x", 1);
            pc::dos_exit(4);
        },
        {}, "/dev/full");
    EXPECT_EQ(exited.status, 4);
}

} // namespace
