// What the program printed last, as it is written to the user's terminal after the screen is
// given back: UTF-8 glyphs, line ends kept, nothing that could reprogram the terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/closing_text.h"

namespace {

TEST(ClosingText, KeepsTheTextAndDropsWhatCouldReprogramTheTerminal) {
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain line", "Map saved.\r\n", "Map saved.\r\n"},
        {"tab and backspace", "a\tb\bc", "a\tb\bc"},
        {"code page 437", "\x9b \xc9\xcd\xbb \x7f",
         "\xc2\xa2 \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 "
         "\xe2\x8c\x82"},
        {"colour escape", "\x1b[1;33mwarm\x1b[0m", "warm"},
        {"a title would be set", "\x1b]0;owned\x07text", "text"},
        {"a string ended by ST", "\x1bPq#0;1\x1b\\after", "after"},
        {"two-byte escape",
         "\x1b"
         "cfresh",
         "fresh"},
        {"escape cut by a line end", "\x1b[12\r\nnext", "\r\nnext"},
        {"escape at the very end", "done\x1b[", "done"},
        {"other control codes", "\x01\x07\x0c\x1a!", "!"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::terminal_closing_text(c.bytes), c.text) << c.name;
}

} // namespace
