// The DOS requests (interrupt 21h): program exit, the standard streams, files, folders and the
// date and time.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/pc.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/front_end.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/request.h"

namespace pc {

// Does not return: the exception unwinds the program's calls up to whoever catches ProgramExit,
// which carries the status. The waiting bytes are handed over first, because nothing after the
// throw runs here.
void dos_exit(int status) {
    Machine::current().io().hand_over_waiting_bytes();
    throw ProgramExit{status};
}

// Handles 1 and 2 go to the machine's standard streams and any other handle to the DOS file table.
// Handle 1 announces itself with stdout_request instead of the plain request, so its test must
// come before m.request().
void dos_write(int handle, const void* bytes, size_t count) {
    Machine& m = Machine::current();
    if (handle == 1) {
        m.stdout_request();
        m.write_std(1, bytes, count);
        return;
    }
    m.request();
    if (handle == 2) {
        m.write_std(2, bytes, count);
        return;
    }
    // The result of the write is dropped here; a caller that has to know whether it succeeded uses
    // dos_write_bytes, which returns it.
    m.files().write(handle, static_cast<const uint8_t*>(bytes), count);
    m.note_activity();
}

int dos_read_stdin() {
    Machine& m = begin_request();
    m.note_activity();
    return m.front().read_real_stdin();
}

int dos_open(const char* name, const char* mode) {
    Machine& m = begin_request();
    m.note_activity();
    // The request and its activity are noted before the arguments are checked, so a call with a
    // null name still counts as one; it gives -1 without reaching the file table.
    if (!name || !mode) return -1;
    return m.files().open(name, mode);
}

int dos_create_replacing(const char* name, bool text) {
    Machine& m = begin_request();
    m.note_activity();
    if (!name) return -1;
    return m.files().create_replacing(name, text);
}

int dos_read_byte(int handle) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().read_byte(handle);
}

size_t dos_read_bytes(int handle, void* bytes, size_t count) {
    Machine& m = begin_request();
    m.note_activity();
    // A null buffer gives 0 and leaves the file unread.
    return bytes ? m.files().read(handle, static_cast<uint8_t*>(bytes), count) : 0;
}

size_t dos_read_line(int handle, char* bytes, size_t count) {
    Machine& m = begin_request();
    m.note_activity();
    return bytes ? m.files().read_line(handle, reinterpret_cast<uint8_t*>(bytes), count) : 0;
}

bool dos_at_end(int handle) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().at_end(handle);
}

// Unlike its neighbours this begins no request and notes no activity: it only asks the file table
// about the handle.
bool dos_read_failed(int handle) {
    return Machine::current().files().read_failed(handle);
}

bool dos_write_byte(int handle, uint8_t byte) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().write_byte(handle, byte);
}

bool dos_write_bytes(int handle, const void* bytes, size_t count) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().write(handle, static_cast<const uint8_t*>(bytes), count);
}

bool dos_close(int handle) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().close(handle);
}

int dos_create_new(const char* name, bool text) {
    Machine& m = begin_request();
    m.note_activity();
    return name ? m.files().create_new(name, text) : -1;
}

int dos_create_in_place(const char* name, bool text) {
    Machine& m = begin_request();
    m.note_activity();
    return name ? m.files().create_in_place(name, text) : -1;
}

bool dos_set_text_mode(int handle, bool text) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().set_text_mode(handle, text);
}

bool dos_handle_is_file(int handle) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().is_file(handle);
}

bool dos_delete(const char* name) {
    begin_request().note_activity();
    // The && stops at a null name, so DosFiles is called only with a real one. It is a static
    // call: it works on names and needs no open handle.
    return name && DosFiles::remove(name);
}

bool dos_rename(const char* from, const char* to) {
    begin_request().note_activity();
    return from && to && DosFiles::rename(from, to);
}

bool dos_get_attributes(const char* name, uint8_t& attributes) {
    begin_request().note_activity();
    return name && DosFiles::attributes(name, attributes);
}

namespace {

// Broken down in the host's local time zone. std::tm counts years from 1900 and months from 0, so
// tm_year 95 with tm_mon 0 becomes year 1995, month 1.
DosDateTime date_time_of(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    DosDateTime d;
    d.year = local.tm_year + 1900;
    d.month = local.tm_mon + 1;
    d.day = local.tm_mday;
    d.hour = local.tm_hour;
    d.minute = local.tm_min;
    d.second = local.tm_sec;
    return d;
}

// The path is borrowed from f, so the result must not outlive it. A size beyond 32 bits is held at
// the maximum: a file of 5368709120 bytes is reported as 4294967295, where a plain cast would give
// 1073741824.
DosFound found_of(const DosFiles::Found& f) {
    return DosFound{f.path.c_str(), uint32_t(std::min<uint64_t>(f.size, UINT32_MAX)),
                    date_time_of(f.written)};
}

} // namespace

DosDateTime dos_get_date_time() {
    Machine& m = begin_request();
    m.note_activity();
    // The time is the front end's wall clock, not the host's read directly as in
    // dos_recover_abandoned_saves, so the two may differ.
    return date_time_of(std::time_t(m.front().wall_clock_s()));
}

bool dos_home_folder(char* buffer, size_t buffer_bytes) {
    Machine& m = begin_request();
    m.note_activity();
    const std::string home = m.front().home_folder();
    // The terminating zero needs a byte too, hence >=: a name of 10 characters takes a buffer of
    // at least 11. On failure the buffer is left as it was.
    if (home.empty() || !buffer || home.size() >= buffer_bytes) return false;
    std::memcpy(buffer, home.c_str(), home.size() + 1);
    return true;
}

int dos_find_files(const char* pattern, DosFoundFile found, void* context) {
    begin_request().note_activity();
    if (!pattern || !found) return 0;
    // The list is complete before the first callback, so files the callback makes or deletes do
    // not change what is visited. The paths handed out die with the list on return; a callback
    // that keeps one must copy it.
    const std::vector<DosFiles::Found> files = DosFiles::find(pattern);
    for (const DosFiles::Found& f : files) found(found_of(f), context);
    return int(files.size());
}

// The age of a temporary file is judged by the host's own clock, which stamped it.
int dos_recover_abandoned_saves(const char* name, DosFoundFile found, void* context) {
    begin_request().note_activity();
    if (!name || !found) return 0;
    return DosFiles::recover_abandoned_saves(
        name, std::time(nullptr), [&](const DosFiles::Found& f) { found(found_of(f), context); });
}

} // namespace pc
