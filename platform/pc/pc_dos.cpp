// The DOS requests (interrupt 21h): program exit, the standard streams and files.
#include "platform/pc.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/front_end.h"
#include "platform/pc/request.h"

namespace pc {

void dos_exit(int status) {
    throw ProgramExit{status};
}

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
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count && m.files().write_byte(handle, p[i]); ++i) {
    }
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

bool dos_at_end(int handle) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().at_end(handle);
}

bool dos_read_failed(int handle) {
    return Machine::current().files().read_failed(handle);
}

bool dos_write_byte(int handle, uint8_t byte) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().write_byte(handle, byte);
}

bool dos_close(int handle) {
    Machine& m = begin_request();
    m.note_activity();
    return m.files().close(handle);
}

} // namespace pc
