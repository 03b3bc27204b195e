// A small DOS-style program for the end-to-end test of the terminal front end. It prints a line
// before the screen is used, then draws every glyph (rows 0 to 7, 32 codes a row), the 128 colour
// combinations (rows 9 to 16: background by row, foreground by column) and a blinking cell, and
// then echoes what arrives: the last keystrokes (row 20), the mouse status (row 21), the shift
// byte (row 22) and the breaks (row 23). Keys: 'b' rings the bell, 'q' ends with status 7 after a
// closing line on standard output and a warning on standard error, 'c' aborts and 'v' dies of a
// segmentation fault (the terminal must come back all the same).
//
// Before the screen it prints a line, and then an unfinished one as a program announces what it
// does next (the screen's first clear removes it). With "ask" it first asks for a name on
// standard output and reads it from standard input (row 19 shows it); with "usage" it prints a
// usage line and ends with status 1 without taking the screen.
//
// SIGINT, SIGHUP and SIGTERM reach it as the break, as they reach the program. A break that
// SIGTERM brought ends the driver (status 143, as a process that SIGTERM ended), the way the
// program's shutdown ends the program, so a driver left behind by a test goes when it is told to.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/pc.h"
#include "platform/pc/machine.h"
#include "platform/terminal/front_end.h"

namespace {

constexpr uint16_t key_b = 0x3062;
constexpr uint16_t key_q = 0x1071;
constexpr uint16_t key_c = 0x2E63;
constexpr uint16_t key_v = 0x2F76;
constexpr int exit_status = 7;
constexpr int usage_status = 1;

int breaks = 0;

// SIGTERM is noted here, then handed on to the front end's own handler, which makes it the break.
volatile sig_atomic_t terminate_came = 0;
struct sigaction front_end_on_terminate {};

void note_terminate(int signo) {
    terminate_came = 1;
    if (front_end_on_terminate.sa_handler != SIG_DFL &&
        front_end_on_terminate.sa_handler != SIG_IGN)
        front_end_on_terminate.sa_handler(signo);
}

void chain_terminate() {
    struct sigaction ours {};
    ours.sa_handler = note_terminate;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &ours, &front_end_on_terminate);
}

void put_text(int row, int col, const char* text, uint8_t attr = 0x07) {
    for (size_t i = 0; text[i]; ++i) {
        pc::bios_set_cursor(0, uint8_t(row), uint8_t(col + int(i)));
        pc::bios_write_char_attr(uint8_t(text[i]), 0, attr, 1);
    }
}

void put_line(int row, const char* text) {
    char line[81];
    std::snprintf(line, sizeof line, "%-80s", text);
    put_text(row, 0, line);
}

void on_break() {
    char text[40];
    std::snprintf(text, sizeof text, "BREAK %d", ++breaks);
    put_line(23, text);
    if (terminate_came) {
        std::snprintf(text, sizeof text, "BREAK %d ends the driver\r\n", breaks);
        pc::dos_write(1, text, std::strlen(text));
        pc::dos_exit(128 + SIGTERM);
    }
}

void draw() {
    pc::bios_set_video_mode(3);
    for (int code = 0; code < 256; ++code) {
        pc::bios_set_cursor(0, uint8_t(code / 32), uint8_t(code % 32));
        pc::bios_write_char_attr(uint8_t(code), 0, 0x07, 1);
    }
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            pc::bios_set_cursor(0, uint8_t(9 + bg), uint8_t(fg));
            pc::bios_write_char_attr(uint8_t("0123456789ABCDEF"[fg]), 0, uint8_t(bg << 4 | fg), 1);
        }
    }
    put_text(18, 0, "BLINK", 0x8E);
    put_line(20, "KEYS");
    pc::bios_set_cursor(0, 24, 0);
}

void echo() {
    std::string keys;
    uint16_t last_buttons = 0xFFFF, last_x = 0xFFFF, last_y = 0xFFFF;
    int last_shift = -1;
    for (;;) {
        if (pc::dos_input_status()) {
            const uint16_t key = pc::bios_read_key();
            if (key == key_q) return;
            if (key == key_b) pc::dos_write(1, "\a", 1);
            if (key == key_c) std::abort();
            if (key == key_v) raise(SIGSEGV);
            // The newest keystroke first, so the row keeps the last few.
            char code[8];
            std::snprintf(code, sizeof code, " %04X", key);
            keys = (code + keys).substr(0, 75);
            put_line(20, ("KEYS" + keys).c_str());
        }
        uint16_t buttons = 0, x = 0, y = 0;
        pc::mouse_driver_status(buttons, x, y);
        if (buttons != last_buttons || x != last_x || y != last_y) {
            last_buttons = buttons;
            last_x = x;
            last_y = y;
            char line[81];
            std::snprintf(line, sizeof line, "MOUSE %u %u %u", buttons, x, y);
            put_line(21, line);
        }
        const int shift = pc::bios_shift_flags();
        if (shift != last_shift) {
            last_shift = shift;
            char line[81];
            std::snprintf(line, sizeof line, "SHIFT %02X", shift);
            put_line(22, line);
        }
        // The port's line status, as a terminal program waits on it.
        pc::port_in(0x3FD);
    }
}

void write_text(int handle, const char* text) {
    pc::dos_write(handle, text, std::strlen(text));
}

std::string ask_name() {
    write_text(1, "Enter a name: ");
    std::string name;
    for (int ch; (ch = pc::dos_read_stdin()) >= 0 && ch != '\n';) name.push_back(char(ch));
    return name;
}

void program(const std::string& mode) {
    if (mode == "usage") {
        write_text(1, "usage: terminal_test_driver [ask|usage]\n");
        pc::dos_exit(usage_status);
    }
    const std::string name = mode == "ask" ? ask_name() : "";
    write_text(1, "before the screen\n");
    write_text(1, "taking the screen...");
    pc::hook_interrupt(on_break, 256, 0x23);
    draw();
    if (mode == "ask") put_line(19, ("ANSWER " + name).c_str());
    pc::mouse_driver_reset();
    echo();
    pc::unhook_interrupt(0x23);
    pc::dos_write(2, "a warning\n", 10);
    pc::dos_write(1, "closing \x1b[1;31mwords \x9b\r\n", 24);
    pc::dos_exit(exit_status);
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<pc::FrontEnd> front = pc::make_terminal_front_end();
    pc::Machine machine(*front);
    chain_terminate();
    try {
        program(argc > 1 ? argv[1] : "");
    } catch (const pc::ProgramExit& e) {
        front->finish(machine, e.status);
        return e.status;
    }
    return 0;
}
