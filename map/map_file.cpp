// Moving the map between its file and map_lines: the start-up load (with the question for another
// name when the file is missing) and the shutdown save, which replaces the file only once the new
// content is wholly written.
#include "map/map_store.h"

#include <cstring>

#include "common/fatal_error.h"
#include "common/incoming_line.h"
#include "common/settings.h"
#include "common/tokens.h"
#include "console/std_output.h"
#include "platform/pc.h"

namespace {

constexpr int max_map_lines = 151;
// A stored line is at most 170 bytes with its LF; the messages give the limits as the player
// counts them, which are one less than what is accepted.
constexpr int max_stored_line_bytes = 170;
constexpr int reported_max_lines = 150;
constexpr int reported_max_chars = 169;
constexpr int name_chars = int(sizeof settings.map_file_name) - 1;

// Reads one answer from standard input into map_file_name: at most 79 characters, the LF that
// ends it dropped; what stands beyond the 79th character stays for the next answer. False when the
// input had ended before the answer's first character.
bool read_map_file_name() {
    char* name = settings.map_file_name;
    int length = 0;
    bool got_any = false;
    while (length < name_chars) {
        int ch = pc::dos_read_stdin();
        if (ch < 0) break;
        got_any = true;
        if (ch == '\n') break;
        name[length++] = char(ch);
    }
    // A console answer may end in CR LF; the CR is part of the line end, not of the name.
    if (length > 0 && name[length - 1] == '\r') --length;
    name[length] = '\0';
    return got_any;
}

int open_map_file() {
    int handle = pc::dos_open(settings.map_file_name, "r");
    while (handle < 0) {
        stdout_printf("Could not find %s\n", settings.map_file_name);
        stdout_puts("Enter map file name: ");
        // With standard input at its end the answer can never change, so asking again would
        // repeat for ever.
        char missing[sizeof settings.map_file_name];
        memcpy(missing, settings.map_file_name, sizeof missing);
        if (!read_map_file_name())
            fatal_error("Could not find %s and no other name was given", missing);
        handle = pc::dos_open(settings.map_file_name, "r");
    }
    return handle;
}

// A map cut short by a failing disk would be written back over the whole one at shutdown, so a
// read error ends the program before anything is lost.
void check_read(int handle) {
    if (!pc::dos_read_failed(handle)) return;
    pc::dos_close(handle);
    fatal_error("Could not read %s", settings.map_file_name);
}

} // namespace

void load_map() {
    int handle = open_map_file();
    int stored = 0;
    while (!pc::dos_at_end(handle)) {
        if (stored >= max_map_lines) {
            pc::dos_close(handle);
            fatal_error("Too many lines in Map file (%d max)", reported_max_lines);
        }
        const size_t taken = size_t(read_map_line(handle));
        check_read(handle);
        size_t length = strnlen(work_line, sizeof work_line);
        // A NUL would end the row there, and a row that starts with one ends the map: the rest of
        // the file would be gone at the next save. Such a file is not a map; it stays untouched.
        if (length != taken) {
            pc::dos_close(handle);
            fatal_error("%s holds a NUL byte in line %d: not a map file", settings.map_file_name,
                        stored + 1);
        }
        if (length > size_t(max_stored_line_bytes)) {
            pc::dos_close(handle);
            fatal_error("Too many chars in Map file (%d max)", reported_max_chars);
        }
        memcpy(map_lines[stored], work_line, length);
        map_lines[stored][length] = '\0';
        ++stored;
    }
    // The look-ahead for the end may itself have met the error.
    check_read(handle);
    pc::dos_close(handle);
}

void save_map() {
    // The new map goes to a temporary file that replaces the old one only when it is complete, so
    // a failing disk leaves the previous map as it was.
    int handle = pc::dos_create_replacing(settings.map_file_name, true);
    if (handle < 0) fatal_error("Could not write %s", settings.map_file_name);
    bool written = true;
    for (int row = 0; written && is_map_row(row); ++row) {
        for (const char* ch = map_lines[row]; written && *ch != '\0'; ++ch)
            written = pc::dos_write_byte(handle, uint8_t(*ch));
    }
    bool committed = pc::dos_close(handle);
    if (!written || !committed) fatal_error("Could not write %s", settings.map_file_name);
}
