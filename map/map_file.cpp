// Moving the map between its file and map_lines: the start-up load (with the question for another
// name when the file is missing, or without it for a tool that cannot ask) and the shutdown save,
// which replaces the file only once the new content is wholly written, and never loses the
// session's map when it cannot.
//
// A Ctrl-Z ends the map, but not always the file: notes a player keeps after it, or a file that
// is not a map at all, would be cut at the first save. So what follows the Ctrl-Z is kept as read
// and written back after the map; a file that merely ends in Ctrl-Z bytes is saved without them.
#include <cstring>
#include <string>

#include "common/fatal_error.h"
#include "common/incoming_line.h"
#include "common/settings.h"
#include "common/tokens.h"
#include "console/std_output.h"
#include "map/map_rescue.h"
#include "map/map_store.h"
#include "platform/pc.h"

std::string map_tail;

namespace {

constexpr int max_map_lines = 151;
// A stored line is at most 170 bytes with its LF; the messages give the limits as the player
// counts them, which are one less than what is accepted.
constexpr int max_stored_line_bytes = 170;
constexpr int reported_max_lines = 150;
constexpr int reported_max_chars = 169;
constexpr int name_chars = int(sizeof settings.map_file_name) - 1;
constexpr uint8_t ctrl_z = 0x1A;
// What follows a Ctrl-Z is held in memory until the save; a file with more is not a map.
constexpr size_t max_tail_bytes = 1 << 20;

// The map as load_map read it, for map_changed; all zero until a load copies into it, so
// forgetting a map that was never loaded has nothing to clear (a test or a harness forgets after
// every short run).
char loaded_map[map_rows][map_row_bytes] = {};
bool loaded_map_held = false;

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

// A named pipe, a device or anything else that is not a regular file is no map: it counts as a
// file that cannot be opened.
int open_map(const char* name) {
    const int handle = pc::dos_open(name, "r");
    if (handle >= 0 && !pc::dos_handle_is_file(handle)) {
        pc::dos_close(handle);
        return -1;
    }
    return handle;
}

int open_map_file() {
    int handle = open_map(settings.map_file_name);
    while (handle < 0) {
        stdout_printf("Could not find %s\n", shown_name(settings.map_file_name).c_str());
        stdout_puts("Enter map file name: ");
        // With standard input at its end the answer can never change, so asking again would
        // repeat for ever.
        char missing[sizeof settings.map_file_name];
        memcpy(missing, settings.map_file_name, sizeof missing);
        if (!read_map_file_name())
            fatal_error("Could not find %s and no other name was given", missing);
        handle = open_map(settings.map_file_name);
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

// The rest of the file after the Ctrl-Z that ended the map, in binary, the Ctrl-Z included; kept
// only when anything but further Ctrl-Z bytes follows.
void read_tail(int handle) {
    map_tail.clear();
    pc::dos_set_text_mode(handle, false);
    char chunk[4096];
    for (size_t n = sizeof chunk; n == sizeof chunk;) {
        n = pc::dos_read_bytes(handle, chunk, sizeof chunk);
        if (map_tail.size() + n > max_tail_bytes) {
            pc::dos_close(handle);
            fatal_error("%s holds more than %d bytes after its Ctrl-Z: not a map file",
                        settings.map_file_name, int(max_tail_bytes));
        }
        map_tail.append(chunk, n);
    }
    check_read(handle);
    if (map_tail.find_first_not_of(char(ctrl_z)) == std::string::npos) map_tail.clear();
}

// The map could not be written back. The session's map goes to a rescue file before the fatal
// error, unless a copy already holds it or the session did not change it (then the file on disk
// still is the map); the second line of the error says which.
[[noreturn]] void save_failed(const std::string& copy) {
    std::string rescue = copy;
    const bool needed = !copy.empty() || map_changed();
    if (rescue.empty() && needed) rescue = write_rescue_file(false);
    std::string note;
    if (!rescue.empty())
        note = "The map of this run is in " + rescue;
    else if (needed)
        note = "No rescue file could be written either: the map of this run is lost";
    else
        note = "No rescue file was needed: this run did not change the map";
    say_map_warnings(2);
    fatal_error_noted(note.c_str(), "Could not write %s", settings.map_file_name);
}

// The new map in a locked temporary file beside the old one, renamed over it at the end. -1 when
// the folder takes no new file (nothing was tried), else whether the map was saved.
int save_replacing() {
    const int handle = pc::dos_create_replacing(settings.map_file_name, true);
    if (handle < 0) return -1;
    const bool written = write_map_contents(handle);
    const bool committed = pc::dos_close(handle);
    return written && committed ? 1 : 0;
}

// For a folder that takes no new file: the file itself is rewritten. The new map goes to a copy
// in the home folder first, so a crash or a full disk in the middle loses nothing; the copy goes
// once the rewrite is on disk. A rewrite that failed leaves the copy, named in copy.
bool save_in_place(std::string& copy) {
    const int handle = pc::dos_create_in_place(settings.map_file_name, true);
    if (handle < 0) return false;
    const std::string safety = write_rescue_file(true);
    const bool written = write_map_contents(handle);
    const bool committed = pc::dos_close(handle);
    if (written && committed) {
        if (!safety.empty()) pc::dos_delete(safety.c_str());
        return true;
    }
    copy = safety;
    return false;
}

} // namespace

void forget_map_file() {
    map_tail.clear();
    if (loaded_map_held) memset(loaded_map, 0, sizeof loaded_map);
    loaded_map_held = false;
}

bool map_changed() {
    return memcmp(map_lines, loaded_map, sizeof loaded_map) != 0;
}

bool write_map_contents(int handle) {
    bool written = true;
    for (int row = 0; written && is_map_row(row); ++row)
        written = pc::dos_write_bytes(handle, map_lines[row], strlen(map_lines[row]));
    if (written && !map_tail.empty()) {
        pc::dos_set_text_mode(handle, false);
        written = pc::dos_write_bytes(handle, map_tail.data(), map_tail.size());
    }
    return written;
}

namespace {

// Fills map_lines from the open file, with the limits and the fatal errors of the map format, and
// keeps what follows its Ctrl-Z.
void read_map_file(int handle) {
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
    read_tail(handle);
    pc::dos_close(handle);
    memcpy(loaded_map, map_lines, sizeof loaded_map);
    loaded_map_held = true;
}

} // namespace

void load_map() {
    read_map_file(open_map_file());
}

void load_map_without_asking() {
    const int handle = open_map(settings.map_file_name);
    if (handle < 0) fatal_error("Could not find %s", settings.map_file_name);
    read_map_file(handle);
}

// A map file the player made read-only is never replaced: the save fails as any failed write.
void save_map() {
    uint8_t attributes = 0;
    if (pc::dos_get_attributes(settings.map_file_name, attributes) &&
        (attributes & pc::dos_attr_read_only))
        save_failed("");
    const int replaced = save_replacing();
    if (replaced == 1) return;
    std::string copy;
    if (replaced < 0 && save_in_place(copy)) return;
    save_failed(copy);
}
