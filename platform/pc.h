// The virtual PC as the program sees it: the BIOS, DOS, mouse-driver, I/O-port and interrupt
// requests of a DOS program, as plain functions.
//
// The program (control/, serial/, modem/, console/, map/, game/) reaches the machine only through
// this header. Every request first runs what is due on the machine, exactly as DOS delivers the
// break at DOS calls: received bytes through the UART's interrupt, timer ticks by the clock, a
// pending break. Handlers hooked with hook_interrupt therefore run on the program's own thread,
// inside one of its requests, never concurrently with it.
//
// A program that keeps polling and finds nothing is noticed by the machine and put to sleep until
// something is due (a key, a mouse report, a received byte, a tick it waits for, a signal, the end
// of the frame a UART is sending: its transmitter keeps the programmed speed, so waiting for THR
// empty costs nothing).
//
// The requests operate on the current machine (platform/machine.h), which the front end
// (the terminal in platform/main.cpp, or the headless harness in tests) creates before the program
// starts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// ---- Program exit -------------------------------------------------------------------------------

// Thrown by dos_exit. The front end catches it: the terminal front end restores the terminal and
// ends the process with the status; the headless harness reports the status to the test.
struct ProgramExit {
    int status;
};

// DOS function 4Ch: end the program with an exit status. Never returns.
[[noreturn]] void dos_exit(int status);

// ---- Video BIOS (interrupt 10h) ---------------------------------------------------------------

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr int video_pages = 2;

void bios_set_video_mode(
    uint8_t mode);             // 00h: mode AND 7 becomes current; clears every page, shows page 0
uint8_t bios_get_video_mode(); // 0Fh: the current mode number
void bios_set_cursor(uint8_t page, uint8_t row, uint8_t col);   // 02h
void bios_get_cursor(uint8_t page, uint8_t& row, uint8_t& col); // 03h
void bios_select_page(uint8_t page);                            // 05h
// 06h and 07h: scroll the rectangle (bounds inclusive) of the shown page up or down by lines,
// filling what comes free with blanks in blank_attr; 0 lines blanks the whole rectangle.
void bios_scroll_up(uint8_t lines, uint8_t blank_attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
void bios_scroll_down(uint8_t lines, uint8_t blank_attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right);
// 09h: write count copies of ch in attr from the page's cursor on; the cursor does not move.
void bios_write_char_attr(uint8_t ch, uint8_t page, uint8_t attr, uint16_t count);

// Page 0's text memory at segment B800h: the word at byte offset row * 160 + col * 2, character in
// the low byte, attribute in the high byte. A shown mouse pointer stands in the memory too.
uint16_t video_memory_word(uint16_t offset);

// ---- Keyboard BIOS (interrupt 16h) --------------------------------------------------------------

// 00h: wait for a keystroke; scan code in the high byte, character code in the low byte.
uint16_t bios_read_key();
// 02h: the shift-state byte (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 5 Num Lock ...).
uint8_t bios_shift_flags();

// ---- DOS (interrupt 21h) ----------------------------------------------------------------------

// 0Bh: standard input status, 255 when a keystroke is waiting, else 0. A Ctrl-C waiting in the
// keyboard queue is taken out and raises the break instead (the hooked 23h handler runs).
uint8_t dos_input_status();

// Standard output (handle 1) and standard error (handle 2). Before the program first uses the
// screen, the keyboard or the mouse, both go to the real stdout and stderr; from then on standard
// output is the console: teletype output at page 0's cursor with ANSI.SYS colour and cursor
// escapes, in text mode like a DOS program's stdout (an LF reaches the console as CR LF).
void dos_write(int handle, const void* bytes, size_t count);
// Standard input, one byte at a time: 0 to 255, or -1 at its end.
int dos_read_stdin();

// Files. Modes as fopen's: "r", "w", "a" translate text (CR LF in the file is LF in memory, a
// Ctrl-Z ends a file being read; every LF written goes out as CR LF); "rb", "wb", "ab" do not.
// Every name is resolved component by component: an exact match first, else the one entry of that
// directory that matches without regard to case, else (when creating) the name as given.
// Handles are small positive numbers; -1 means the request failed. Nothing ever waits in an open:
// a named pipe or a device is opened without blocking and then used as the host allows. An
// existing file with the read-only attribute (below) is never opened for writing, emptied or
// replaced.
int dos_open(const char* name, const char* mode);
// Create a file that replaces name only when dos_close succeeds: written to a temporary file in
// the same directory, flushed and renamed over name at close; on any failure the old file stays.
// The temporary file is the program's own (".NAME.navigor-save-..."), locked from its creation
// until it has been renamed over name, so a save cut short (the program killed) leaves a file
// whose lock anybody can take: see dos_recover_abandoned_saves.
int dos_create_replacing(const char* name, bool text);
// 5Bh: create a new file; fails when name exists already.
int dos_create_new(const char* name, bool text);
// Rewrite an existing, writable file in place, for a folder that takes no new file: what is
// written is kept until dos_close, which reserves the space (the larger of the old and the new
// size, where the file system allows it), writes from the start, cuts the file to the new length
// and syncs it. A failure before the first byte is written leaves the file as it was.
int dos_create_in_place(const char* name, bool text);
int dos_read_byte(int handle);    // 0 to 255, -1 at end of file (or at a Ctrl-Z in text mode)
bool dos_at_end(int handle);      // looks ahead: true when no byte is left (or the next is Ctrl-Z)
bool dos_read_failed(int handle); // the last dos_read_byte ended on an error, not at the end
// 3Fh: up to count bytes at once, as that many dos_read_byte calls read them, stopping at the
// first -1 (dos_read_failed tells whether it was an error). Gives how many were read.
size_t dos_read_bytes(int handle, void* bytes, size_t count);
// A line of up to count bytes, its LF kept, as a reader that asks dos_at_end before every
// dos_read_byte reads it: the end, or a Ctrl-Z in text mode, is looked at and not taken.
size_t dos_read_line(int handle, char* bytes, size_t count);
bool dos_write_byte(int handle, uint8_t byte); // false on a write error
// 40h: count bytes at once, as that many dos_write_byte calls; false on a write error (what came
// before it is written).
bool dos_write_bytes(int handle, const void* bytes, size_t count);
bool dos_close(int handle); // false when flushing or committing failed
// The C runtime's setmode: the handle reads and writes in text or binary mode from now on. A
// reader that a Ctrl-Z stopped in text mode reads on in binary from that Ctrl-Z.
bool dos_set_text_mode(int handle, bool text);
// IOCTL 4400h: true when the handle is a disk file (a regular file), not a device or a pipe.
bool dos_handle_is_file(int handle);

// 41h: delete a file. 56h: rename one; fails when the new name exists already.
bool dos_delete(const char* name);
bool dos_rename(const char* from, const char* to);
// 4300h: a file's attributes; false when there is no such file. Read-only means no write
// permission for the user running the program, judged by the permission bits as well (which the
// superuser's access rights would pass over).
inline constexpr uint8_t dos_attr_read_only = 0x01;
inline constexpr uint8_t dos_attr_directory = 0x10;
bool dos_get_attributes(const char* name, uint8_t& attributes);

// 2Ah and 2Ch: the date and the time of day (the host's local time).
struct DosDateTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};
DosDateTime dos_get_date_time();

// The folder the user keeps files in: $HOME, else the password entry's. False when there is none
// or it does not fit the buffer.
bool dos_home_folder(char* buffer, size_t buffer_bytes);

// 4Eh and 4Fh, for one pattern only: the regular files in a folder whose names begin with a prefix
// (without regard to case). pattern is "FOLDER/PREFIX" or "PREFIX"; each file found is given with
// the folder as written in the pattern and its own name, in the order of the names.
struct DosFound {
    const char* path;
    uint32_t size;
    DosDateTime written;
};
using DosFoundFile = void (*)(const DosFound& found, void* context);
int dos_find_files(const char* pattern, DosFoundFile found, void* context);

// The temporary files of earlier replacing creates of name that nobody finishes any more: their
// lock is free, they are older than a minute (which covers the moment between another program's
// create and its lock) and not empty. Each is given to found with the lock held, so the program
// can keep it under a name of its own (dos_rename); an empty one is deleted. Gives the count.
int dos_recover_abandoned_saves(const char* name, DosFoundFile found, void* context);

// ---- Mouse driver (interrupt 33h) -------------------------------------------------------------

void mouse_driver_reset(); // 00h
void mouse_driver_show();  // 01h
void mouse_driver_hide();  // 02h
void mouse_driver_status(uint16_t& buttons, uint16_t& x,
                         uint16_t& y); // 03h: bit 0 left, 1 right, 2 middle
void mouse_driver_text_cursor(uint16_t type, uint16_t screen_mask, uint16_t cursor_mask); // 0Ah

// ---- I/O ports ----------------------------------------------------------------------------------

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// What a COM port is wired to: "MODEM" (the built-in Hayes modem, the default) or the path of a
// serial device. Returns nullptr on success, else a message naming the device and the reason.
const char* wire_com_port(int com_port, const char* where);

// ---- Interrupts, the timer tick, idling -------------------------------------------------------

using InterruptHandler = void (*)();
// A vector's contents, like a far pointer: the same value comes back when a hook is undone.
using Vector = uint32_t;

Vector get_interrupt_vector(uint8_t vector);
// The hook facility: keep the vector's contents, point it at handler (run with a private stack of
// stack_bytes, at least 128); the handler alone serves the vector while hooked.
void hook_interrupt(InterruptHandler handler, unsigned stack_bytes, uint8_t vector);
// Put the kept contents back.
void unhook_interrupt(uint8_t vector);

// The time-slice release of a program that waits on the tick counter (INT 2Fh 1680h): the machine
// may sleep until the next tick.
void release_time_slice();

} // namespace pc
