// The F1 capture file: exactly the bytes given to the window while capturing, one stream per run,
// and failures that are said in the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/settings.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/term_window.h"
#include "console_fixture.h"
#include "platform/headless/headless.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/program_at_start.h"
#include "tests/support/screen_rows.h"

namespace {

using console_test::cells_text;
using console_test::open_game_window;
using console_test::put_bytes;

const std::string saving = "(F1: SAVING    )";
const std::string not_saving = "(F1: Not saving)";

std::string status_of(const pc::Headless& h) {
    return cells_text(h, 0, 3, 18);
}

using Capture = test_support::ProgramAtStart;

TEST_F(Capture, FileHoldsEveryByteTheWindowWasGiven) {
    pc::Headless h;
    h.run([] {
        open_game_window();
        toggle_capture();
        term_goto(5, 2);
        put_bytes("a\n\nb\a\r\n\x1b[0m\xCD");
        term_puts_line("msg");
        close_save_file();
    });
    EXPECT_EQ(h.read_file("zn.sav"), "a\n\nb\a\r\n\x1b[0m\xCD"
                                     "msg\n");
    // The window advanced one line for the two line feeds, and the bell sounded.
    test_support::expect_rows(h, 0, 5,
                              {test_support::framed_row("a"), test_support::framed_row("b"),
                               test_support::framed_row("\x1b[0m\xCD"
                                                        "msg")});
    EXPECT_EQ(h.bells(), 1);
    EXPECT_EQ(status_of(h), saving);
    EXPECT_EQ(h.cell(0, 0, 3).attr, 48);
    EXPECT_EQ(capturing, 1);
    EXPECT_EQ(text_attr, 2); // the status colour was only borrowed
}

TEST_F(Capture, ToggledThreeTimesWritesOneStream) {
    pc::Headless h;
    h.run([] {
        open_game_window();
        toggle_capture();
        term_puts("one ");
        toggle_capture();
        term_puts("two ");
        toggle_capture();
        term_puts("three");
        close_save_file();
    });
    // Reopening with "wb" would have lost "one ".
    EXPECT_EQ(h.read_file("zn.sav"), "one three");
    EXPECT_EQ(status_of(h), saving);
}

TEST_F(Capture, TurnedOffShowsNotSaving) {
    pc::Headless h;
    h.run([] {
        open_game_window();
        toggle_capture();
        toggle_capture();
        term_puts("after");
    });
    EXPECT_EQ(status_of(h), not_saving);
    EXPECT_EQ(h.read_file("zn.sav"), "");
    EXPECT_EQ(capturing, 0);
}

TEST_F(Capture, AppendModeKeepsWhatTheFileHeld) {
    pc::Headless h;
    h.write_file("log.txt", "earlier\r\n");
    h.run([] {
        settings.save_file_name = "log.txt";
        settings.save_mode = "ab";
        open_game_window();
        toggle_capture();
        put_bytes("now\n");
        close_save_file();
    });
    EXPECT_EQ(h.read_file("log.txt"), "earlier\r\nnow\n");
}

TEST_F(Capture, OpenFailureIsShownAndTheNextF1TriesAgain) {
    pc::Headless h;
    h.run([] {
        settings.save_file_name = "logs/zn.sav"; // the folder does not exist yet
        open_game_window();
        toggle_capture();
    });
    test_support::expect_rows(h, 0, 20, {test_support::framed_row("Could not make save_file")});
    EXPECT_EQ(h.cell(0, 20, 2).attr, 48);
    EXPECT_EQ(status_of(h), not_saving);
    EXPECT_EQ(capturing, 0);
    EXPECT_EQ(save_file, -1);
    EXPECT_EQ(text_attr, 2);

    std::filesystem::create_directory(h.dir() + "/logs");
    h.run([] {
        toggle_capture();
        term_puts("kept");
        close_save_file();
    });
    EXPECT_EQ(status_of(h), saving);
    // The failure message went to no file; what followed the retry did.
    EXPECT_EQ(h.read_file("logs/zn.sav"), "kept");
}

TEST_F(Capture, LineInputEchoIsCaptured) {
    pc::Headless h;
    h.type("xy").key(pc::keystroke::backspace).type("z\r");
    h.run([] {
        open_game_window();
        toggle_capture();
        char line[80];
        read_line(line, 80);
        close_save_file();
    });
    EXPECT_EQ(h.read_file("zn.sav"), "xy\b \bz\n");
}

// /dev/full takes the open and refuses every write; the file is buffered, so the refusal shows
// when the buffer is first written out.
TEST_F(Capture, WriteErrorIsShownOnceAndStopsCapturing) {
    pc::Headless h;
    int16_t capturing_after = -1;
    h.run([&] {
        settings.save_file_name = "/dev/full";
        open_game_window();
        toggle_capture();
        // Dots on one row, each over the last, until the file refuses one; then a few lines more,
        // which must not bring the message again.
        for (int i = 0; i < 20000 && capturing; ++i) {
            term_putc('.');
            term_putc('\r');
        }
        capturing_after = capturing;
        for (int i = 0; i < 3; ++i) term_puts_line("more text");
    });
    EXPECT_EQ(capturing_after, 0);
    EXPECT_EQ(status_of(h), not_saving);
    EXPECT_EQ(h.cell(0, 0, 3).attr, 48);
    const std::string message = "Capture stopped: could not write save_file";
    int shown = 0;
    for (int row = 1; row <= 22; ++row) {
        if (h.row_text(0, row).find(message) != std::string::npos) {
            ++shown;
            EXPECT_EQ(h.cell(0, row, 2).attr, 48);
        }
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(text_attr, 2);
    EXPECT_EQ(h.err(), "");
}

// A full disk, as a file size limit: capture stops; once there is room, the next F1 opens the same
// file again for appending, so what was captured before the disk filled stays and capture goes on.
TEST_F(Capture, AfterAWriteErrorTheNextF1TriesAgainWithoutEmptyingTheFile) {
    pc::Headless h;
    test_support::FileSizeLimit full_disk(4096);
    ASSERT_TRUE(full_disk.in_force());
    int16_t stopped = -1;
    h.run([&] {
        open_game_window();
        toggle_capture();
        for (int i = 0; i < 20000 && capturing; ++i) {
            term_putc('.');
            term_putc('\r');
        }
        stopped = capturing == 0;
    });
    full_disk.lift();
    ASSERT_EQ(stopped, 1);
    const std::string before = h.read_file("zn.sav");
    ASSERT_EQ(before.size(), 4096u);

    int16_t capturing_after_f1 = -1;
    h.run([&] {
        toggle_capture();
        capturing_after_f1 = capturing;
        term_puts("after");
        close_save_file();
    });
    EXPECT_EQ(capturing_after_f1, 1);
    EXPECT_EQ(status_of(h), saving);
    const std::string after = h.read_file("zn.sav");
    EXPECT_TRUE(after == before + "after")
        << after.size() << " bytes, ending in "
        << after.substr(after.size() - std::min<size_t>(8, after.size()));
    EXPECT_EQ(h.err(), "");
}

// A device is opened without waiting and used as the host allows: save: /dev/null still works.
TEST_F(Capture, ADeviceTakesTheCapture) {
    pc::Headless h;
    h.run([] {
        settings.save_file_name = "/dev/null";
        open_game_window();
        toggle_capture();
        for (int i = 0; i < 5000; ++i) term_putc('.');
        close_save_file();
    });
    EXPECT_EQ(status_of(h), saving);
    EXPECT_EQ(h.err(), "");
}

TEST_F(Capture, CloseErrorIsSaidOnTheErrorStream) {
    pc::Headless h;
    h.run([] {
        settings.save_file_name = "/dev/full";
        open_game_window();
        toggle_capture();
        term_puts("lost at close");
        close_save_file();
    });
    EXPECT_EQ(save_file, -1);
    EXPECT_EQ(h.err(), "\nCould not finish writing save_file\n");
}

TEST_F(Capture, CloseSaveFileClosesTheStream) {
    pc::Headless h;
    h.run([] {
        open_game_window();
        toggle_capture();
        term_puts("bye");
        close_save_file();
        term_puts(" unseen");
    });
    EXPECT_EQ(save_file, -1);
    EXPECT_EQ(h.read_file("zn.sav"), "bye");
    EXPECT_EQ(h.err(), "");
}

} // namespace
