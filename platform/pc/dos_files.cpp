#include "platform/pc/dos_files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pc/file_commit.h"
#include "platform/pc/file_rights.h"
#include "platform/pc/host_files.h"
#include "platform/pc/name_rule.h"

namespace pc {

namespace {

constexpr size_t buffer_bytes = 4096;
constexpr uint8_t ctrl_z = 0x1A;
// A save younger than this may belong to another program that has made its file but not yet
// locked it.
constexpr std::time_t abandoned_after_s = 60;

struct Mode {
    char kind = 0; // 'r', 'w' or 'a'
    bool text = true;
};

bool parse_mode(const std::string& mode, Mode& out) {
    if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
    out.kind = mode[0];
    for (size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] == 'b')
            out.text = false;
        else if (mode[i] != 't')
            return false; // '+' (read and write) is not offered
    }
    return true;
}

// Opened without blocking, so a named pipe without a writer (or a device without carrier) cannot
// hang the open; then the descriptor is made blocking again, to be used as any file is. A regular
// file never blocks, with the flag or without, so it is left as it is. Never a directory; -1 for
// one.
int open_without_waiting(const std::string& path, int flags, struct stat& st) {
    HostFiles& host = host_files();
    const int fd = host.open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (host.fstat(fd, st) != 0 || S_ISDIR(st.st_mode)) {
        host.close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) host.make_blocking(fd);
    return fd;
}

// The buffers of closed handles, for the next ones: a program (or a harness) that opens files
// again and again would otherwise have 4 KiB allocated and cleared for every open. Never
// destroyed, as a machine may end at the process's exit.
std::vector<std::vector<uint8_t>>& spare_buffers = *new std::vector<std::vector<uint8_t>>;

std::vector<uint8_t> take_buffer() {
    if (spare_buffers.empty()) return {};
    std::vector<uint8_t> buffer = std::move(spare_buffers.back());
    spare_buffers.pop_back();
    return buffer;
}

// Only a buffer of the usual size is kept (an in-place file may have held a whole map).
void keep_buffer(std::vector<uint8_t>& buffer) {
    if (buffer.capacity() < buffer_bytes || buffer.capacity() > 2 * buffer_bytes ||
        spare_buffers.size() >= size_t(DosFiles::max_open))
        return;
    spare_buffers.push_back(std::move(buffer));
}

} // namespace

DosFiles::~DosFiles() {
    for (File& f : files_) {
        if (f.fd < 0) continue;
        if (f.kind != Kind::plain) {
            discard(f);
        } else {
            if (!f.reading) flush(f);
            host_files().close(f.fd);
            keep_buffer(f.buffer);
        }
    }
}

DosFiles::File* DosFiles::get(int handle) {
    const int i = handle - first_handle;
    if (i < 0 || i >= max_open || files_[i].fd < 0) return nullptr;
    return &files_[i];
}

const DosFiles::File* DosFiles::get(int handle) const {
    return const_cast<DosFiles*>(this)->get(handle);
}

// The first free handle's file, looked for before anything is opened: with every handle in use,
// nothing is made, emptied or replaced for a handle that cannot be given.
DosFiles::File* DosFiles::free_file() {
    for (File& f : files_) {
        if (f.fd < 0) return &f;
    }
    return nullptr;
}

// f, filled in where it lies, gets its buffer and is given out.
int DosFiles::give(File& f) {
    // A writer's buffer has its room from the start (a CR LF may pass the flush mark by one), not
    // a dozen allocations as it grows.
    f.buffer = take_buffer();
    if (!f.reading) {
        f.buffer.clear();
        f.buffer.reserve(buffer_bytes + 1);
    }
    return first_handle + int(&f - files_.data());
}

int DosFiles::open(const std::string& name, const std::string& mode) {
    Mode m;
    if (!parse_mode(mode, m) || name.empty()) return -1;
    if (m.kind != 'r') ++changes_;
    File* f = free_file();
    if (!f) return -1;
    int flags = O_RDONLY;
    if (m.kind == 'w') flags = O_WRONLY | O_CREAT;
    if (m.kind == 'a') flags = O_WRONLY | O_CREAT | O_APPEND;
    struct stat st;
    const int fd = open_without_waiting(resolve_dos_name(name), flags, st);
    if (fd < 0) return -1;
    const bool regular = S_ISREG(st.st_mode);
    // The superuser's open succeeds on a file the player made read-only; the bits decide. The file
    // is emptied only after that, not by the open itself.
    if (m.kind != 'r' && regular && !write_permitted(st)) {
        host_files().close(fd);
        return -1;
    }
    if (m.kind == 'w' && regular && st.st_size > 0 && host_files().ftruncate(fd, 0) != 0) {
        host_files().close(fd);
        return -1;
    }
    f->fd = fd;
    f->regular = regular;
    f->reading = m.kind == 'r';
    f->text = m.text;
    return give(*f);
}

int DosFiles::create_replacing(const std::string& name, bool text) {
    if (name.empty()) return -1;
    ++changes_;
    File* f = free_file();
    if (!f) return -1;
    LookedUp last;
    std::string target = resolve_dos_name(name, last);
    struct stat st;
    bool existed = false;
    if (last.looked && !(last.exists && S_ISLNK(last.st.st_mode))) {
        // The name rule has just looked at this very name, and it is no symbolic link: it is its
        // own target, and what the look found is what a stat of it would find.
        existed = last.exists;
        st = last.st;
    } else {
        target = save_target(target);
        existed = host_files().stat(target, st) == 0;
    }
    if (existed && !S_ISREG(st.st_mode)) return -1;   // a directory or a device is not replaced
    if (existed && !may_write(target, st)) return -1; // nor a file the player made read-only
    std::string temp;
    // The new file gets the old one's permissions, or those a plain create would give.
    const int fd =
        make_save_temp(target, existed ? (st.st_mode & 07777) : host_files().new_file_mode(), temp);
    if (fd < 0) return -1;
    f->fd = fd;
    f->regular = true;
    f->kind = Kind::replacing;
    f->text = text;
    f->temp_path = std::move(temp);
    f->target_path = std::move(target);
    return give(*f);
}

int DosFiles::create_new(const std::string& name, bool text) {
    if (name.empty()) return -1;
    ++changes_;
    File* f = free_file();
    if (!f) return -1;
    struct stat st;
    const int fd = open_without_waiting(resolve_dos_name(name), O_WRONLY | O_CREAT | O_EXCL, st);
    if (fd < 0) return -1;
    f->fd = fd;
    f->regular = S_ISREG(st.st_mode);
    f->text = text;
    return give(*f);
}

int DosFiles::create_in_place(const std::string& name, bool text) {
    if (name.empty()) return -1;
    ++changes_;
    File* f = free_file();
    if (!f) return -1;
    struct stat st;
    std::string target = save_target(resolve_dos_name(name));
    const int fd = open_without_waiting(target, O_WRONLY, st);
    if (fd < 0) return -1;
    if (!S_ISREG(st.st_mode) || !write_permitted(st)) {
        host_files().close(fd);
        return -1;
    }
    f->fd = fd;
    f->regular = true;
    f->kind = Kind::in_place;
    f->text = text;
    f->target_path = std::move(target);
    return give(*f);
}

// A reader's buffer keeps its size from the first fill on; filled says how much of it was read.
bool DosFiles::fill(File& f) {
    if (f.buffer.size() != buffer_bytes) f.buffer.resize(buffer_bytes);
    f.pos = 0;
    f.filled = 0;
    for (;;) {
        const ssize_t n = host_files().read(f.fd, f.buffer.data(), f.buffer.size());
        if (n >= 0) {
            f.filled = size_t(n);
            return n > 0;
        }
        if (errno == EINTR) continue;
        f.failed = true;
        f.last_read_failed = true;
        return false;
    }
}

int DosFiles::peek_raw(File& f) {
    if (f.pos >= f.filled && !fill(f)) return -1;
    return f.buffer[f.pos];
}

int DosFiles::read_byte(int handle) {
    File* f = get(handle);
    if (!f) return -1;
    f->last_read_failed = false;
    if (!f->reading) {
        f->last_read_failed = true;
        return -1;
    }
    if (f->ended) return -1;
    const int c = peek_raw(*f);
    if (c < 0 || (f->text && c == ctrl_z)) {
        f->ended = !f->last_read_failed;
        return -1;
    }
    ++f->pos;
    if (f->text && c == '\r' && peek_raw(*f) == '\n') {
        ++f->pos;
        return '\n';
    }
    return c;
}

// In binary, what the buffer holds is taken a run at a time; the rest (a fill, the end, text) as
// read_byte takes it.
size_t DosFiles::read(int handle, uint8_t* bytes, size_t count) {
    File* f = get(handle);
    size_t n = 0;
    while (n < count) {
        if (f && f->reading && !f->text && !f->ended && f->pos < f->filled) {
            const size_t run = std::min(f->filled - f->pos, count - n);
            std::memcpy(bytes + n, f->buffer.data() + f->pos, run);
            n += run;
            f->pos += run;
            f->last_read_failed = false;
            continue;
        }
        const int c = read_byte(handle);
        if (c < 0) break;
        bytes[n++] = uint8_t(c);
    }
    return n;
}

// at_end then read_byte for every byte, on the buffer itself: the look ahead that finds the end
// (or a Ctrl-Z, or an error) takes nothing, and a CR LF is one LF. The bytes that mean nothing
// to text mode are taken a run at a time.
size_t DosFiles::read_line(int handle, uint8_t* bytes, size_t count) {
    File* f = get(handle);
    if (!f || !f->reading) return 0;
    const bool text = f->text;
    size_t n = 0;
    while (n < count && !f->ended) {
        if (f->pos >= f->filled && !fill(*f)) break;
        const uint8_t* at = f->buffer.data() + f->pos;
        const size_t room = std::min(f->filled - f->pos, count - n);
        size_t run = 0;
        while (run < room && at[run] != '\n' && !(text && (at[run] == '\r' || at[run] == ctrl_z)))
            ++run;
        if (run > 0) {
            std::memcpy(bytes + n, at, run);
            n += run;
            f->pos += run;
            f->last_read_failed = false;
            continue;
        }
        int c = at[0];
        if (text && c == ctrl_z) break;
        f->last_read_failed = false;
        ++f->pos;
        if (text && c == '\r' && peek_raw(*f) == '\n') {
            ++f->pos;
            c = '\n';
        }
        bytes[n++] = uint8_t(c);
        if (c == '\n') break;
    }
    return n;
}

bool DosFiles::at_end(int handle) {
    File* f = get(handle);
    if (!f || !f->reading || f->ended) return true;
    const int c = peek_raw(*f);
    return c < 0 || (f->text && c == ctrl_z);
}

bool DosFiles::read_failed(int handle) const {
    const File* f = get(handle);
    return f && f->last_read_failed;
}

bool DosFiles::write_out(File& f, const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count && !f.failed) {
        const ssize_t n = host_files().write(f.fd, bytes + done, count - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            f.failed = true;
    }
    return !f.failed;
}

bool DosFiles::flush(File& f) {
    write_out(f, f.buffer.data(), f.buffer.size());
    f.buffer.clear();
    return !f.failed;
}

bool DosFiles::write_byte(int handle, uint8_t byte) {
    File* f = get(handle);
    if (!f || f->reading || f->failed) return false;
    if (f->text && byte == '\n') f->buffer.push_back('\r');
    f->buffer.push_back(byte);
    // An in-place file is written only at close, all at once.
    if (f->kind != Kind::in_place && f->buffer.size() >= buffer_bytes) flush(*f);
    return !f->failed;
}

// Untranslated bytes into the buffer, flushed whenever it is full (an in-place file keeps them
// all until close). A block of a whole buffer or more that finds the buffer empty goes out as it
// is, as the buffer's pieces would have, without being copied into it first.
bool DosFiles::append(File& f, const uint8_t* bytes, size_t count) {
    if (f.kind != Kind::in_place && f.buffer.empty() && count >= buffer_bytes)
        return write_out(f, bytes, count);
    while (count > 0 && !f.failed) {
        size_t room = count;
        if (f.kind != Kind::in_place) room = std::min(count, buffer_bytes - f.buffer.size());
        // Not insert: its memmove is a byte at a time under the address sanitizer.
        const size_t held = f.buffer.size();
        f.buffer.resize(held + room);
        std::memcpy(f.buffer.data() + held, bytes, room);
        bytes += room;
        count -= room;
        if (f.kind != Kind::in_place && f.buffer.size() >= buffer_bytes) flush(f);
    }
    return !f.failed;
}

// Text mode puts a CR before every LF: the block is translated a stretch at a time into a staging
// area (runs between LFs copied whole), which goes into the buffer at once.
bool DosFiles::write(int handle, const uint8_t* bytes, size_t count) {
    File* f = get(handle);
    if (!f || f->reading || f->failed) return false;
    if (!f->text) return append(*f, bytes, count);
    uint8_t stage[2 * buffer_bytes];
    while (count > 0) {
        const size_t take = std::min(count, buffer_bytes);
        size_t staged = 0;
        for (size_t at = 0; at < take;) {
            const auto* lf = static_cast<const uint8_t*>(std::memchr(bytes + at, '\n', take - at));
            const size_t run = (lf ? size_t(lf - bytes) : take) - at;
            std::memcpy(stage + staged, bytes + at, run);
            staged += run;
            at += run;
            if (!lf) break;
            stage[staged++] = '\r';
            stage[staged++] = '\n';
            ++at;
        }
        if (!append(*f, stage, staged)) return false;
        bytes += take;
        count -= take;
    }
    return true;
}

void DosFiles::discard(File& f) {
    if (f.fd >= 0) host_files().close(f.fd);
    if (f.kind == Kind::replacing) host_files().unlink(f.temp_path);
    keep_buffer(f.buffer);
    f = File{};
}

bool DosFiles::close(int handle) {
    File* f = get(handle);
    if (!f) return false;
    bool ok = true;
    switch (f->kind) {
    case Kind::plain:
        if (!f->reading) ok = flush(*f);
        ok = host_files().close(f->fd) == 0 && ok;
        break;
    case Kind::replacing:
        ok = flush(*f);
        if (ok) {
            ok = commit_replacing(f->fd, f->temp_path, f->target_path);
        } else {
            host_files().unlink(f->temp_path);
            host_files().close(f->fd);
        }
        break;
    case Kind::in_place:
        if (f->failed) {
            host_files().close(f->fd);
            ok = false;
        } else {
            ok = commit_in_place(f->fd, f->buffer);
        }
        break;
    }
    keep_buffer(f->buffer);
    *f = File{};
    return ok;
}

bool DosFiles::set_text_mode(int handle, bool text) {
    File* f = get(handle);
    if (!f) return false;
    f->text = text;
    // A Ctrl-Z stopped the text reader without taking it: in binary it is the next byte.
    if (!text) f->ended = false;
    return true;
}

bool DosFiles::is_file(int handle) const {
    const File* f = get(handle);
    return f && f->regular;
}

// ---- Names ----------------------------------------------------------------------------------

bool DosFiles::remove(const std::string& name) {
    ++changes_;
    return !name.empty() && host_files().unlink(resolve_dos_name(name)) == 0;
}

bool DosFiles::rename(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    ++changes_;
    const std::string old_path = resolve_dos_name(from);
    const std::string new_path = resolve_dos_name(to);
    HostFiles& host = host_files();
    if (host.rename_no_replace(old_path, new_path) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a link fails as well when the name is taken.
    if (host.link(old_path, new_path) != 0) return false;
    host.unlink(old_path);
    return true;
}

bool DosFiles::attributes(const std::string& name, uint8_t& attributes) {
    if (name.empty()) return false;
    const std::string path = resolve_dos_name(name);
    struct stat st;
    if (host_files().stat(path, st) != 0) return false;
    attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= 0x10;
    if (!may_write(path, st)) attributes |= 0x01;
    return true;
}

std::vector<DosFiles::Found> DosFiles::find(const std::string& pattern) {
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const std::string real_folder = folder.empty() ? "" : resolve_dos_name(folder);
    std::vector<std::string> entries;
    if (!host_files().list(real_folder.empty() ? "." : real_folder, entries)) return {};
    std::vector<std::string> names;
    for (std::string& entry : entries) {
        if (strncasecmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0)
            names.push_back(std::move(entry));
    }
    std::sort(names.begin(), names.end());
    std::vector<Found> found;
    for (const std::string& entry : names) {
        struct stat st;
        if (host_files().stat(real_folder + entry, st) != 0 || !S_ISREG(st.st_mode)) continue;
        found.push_back(Found{folder + entry, uint64_t(st.st_size), st.st_mtime});
    }
    return found;
}

int DosFiles::recover_abandoned_saves(const std::string& name, std::time_t now_s,
                                      const std::function<void(const Found&)>& keep) {
    if (name.empty()) return 0;
    ++changes_;
    return abandoned_saves(save_target(resolve_dos_name(name)), now_s, abandoned_after_s,
                           [&](const std::string& path, std::time_t written) {
                               keep(Found{path, 0, written});
                           });
}

} // namespace pc
