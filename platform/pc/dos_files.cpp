#include "platform/pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/pc/name_rule.h"

namespace pc {

namespace {

constexpr size_t buffer_bytes = 4096;
constexpr uint8_t ctrl_z = 0x1A;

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

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a replacement must land on: a symbolic link is followed, so the link stays a link.
std::string replacement_target(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(path.c_str(), real)) return real;
    }
    return path;
}

// The rename itself is made durable too, so a power loss right after close keeps the new file.
void sync_directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

} // namespace

DosFiles::~DosFiles() {
    for (File& f : files_) {
        if (f.fd < 0) continue;
        if (!f.temp_path.empty()) {
            discard(f);
        } else {
            if (!f.reading) flush(f);
            ::close(f.fd);
        }
    }
}

bool DosFiles::valid(int handle) const {
    return get(handle) != nullptr;
}

int DosFiles::open_count() const {
    int n = 0;
    for (const File& f : files_) n += f.fd >= 0;
    return n;
}

DosFiles::File* DosFiles::get(int handle) {
    const int i = handle - first_handle;
    if (i < 0 || i >= max_open || files_[i].fd < 0) return nullptr;
    return &files_[i];
}

const DosFiles::File* DosFiles::get(int handle) const {
    return const_cast<DosFiles*>(this)->get(handle);
}

int DosFiles::place(File file) {
    for (int i = 0; i < max_open; ++i) {
        if (files_[i].fd < 0) {
            files_[i] = std::move(file);
            return first_handle + i;
        }
    }
    if (!file.temp_path.empty())
        discard(file);
    else
        ::close(file.fd);
    return -1;
}

int DosFiles::open(const std::string& name, const std::string& mode) {
    Mode m;
    if (!parse_mode(mode, m) || name.empty()) return -1;
    int flags = O_CLOEXEC;
    if (m.kind == 'r') flags |= O_RDONLY;
    if (m.kind == 'w') flags |= O_WRONLY | O_CREAT | O_TRUNC;
    if (m.kind == 'a') flags |= O_WRONLY | O_CREAT | O_APPEND;
    const int fd = ::open(resolve_dos_name(name).c_str(), flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    File f;
    f.fd = fd;
    f.reading = m.kind == 'r';
    f.text = m.text;
    return place(std::move(f));
}

int DosFiles::create_replacing(const std::string& name, bool text) {
    if (name.empty()) return -1;
    const std::string target = replacement_target(resolve_dos_name(name));
    struct stat st;
    const bool existed = stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) return -1; // a directory or a device is not replaced
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // The new file gets the old one's permissions, or those a plain create would give.
    fchmod(fd, existed ? (st.st_mode & 07777) : new_file_mode());
    File f;
    f.fd = fd;
    f.text = text;
    f.temp_path = temp;
    f.target_path = target;
    return place(std::move(f));
}

bool DosFiles::fill(File& f) {
    f.buffer.resize(buffer_bytes);
    f.pos = 0;
    for (;;) {
        const ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
        if (n >= 0) {
            f.buffer.resize(size_t(n));
            return n > 0;
        }
        if (errno == EINTR) continue;
        f.buffer.clear();
        f.failed = true;
        f.last_read_failed = true;
        return false;
    }
}

int DosFiles::peek_raw(File& f) {
    if (f.pos >= f.buffer.size() && !fill(f)) return -1;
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

bool DosFiles::flush(File& f) {
    size_t done = 0;
    while (done < f.buffer.size() && !f.failed) {
        const ssize_t n = ::write(f.fd, f.buffer.data() + done, f.buffer.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            f.failed = true;
    }
    f.buffer.clear();
    return !f.failed;
}

bool DosFiles::write_byte(int handle, uint8_t byte) {
    File* f = get(handle);
    if (!f || f->reading || f->failed) return false;
    if (f->text && byte == '\n') f->buffer.push_back('\r');
    f->buffer.push_back(byte);
    if (f->buffer.size() >= buffer_bytes) flush(*f);
    return !f->failed;
}

void DosFiles::discard(File& f) {
    ::close(f.fd);
    unlink(f.temp_path.c_str());
    f = File{};
}

bool DosFiles::close(int handle) {
    File* f = get(handle);
    if (!f) return false;
    if (f->reading) {
        ::close(f->fd);
        *f = File{};
        return true;
    }
    bool ok = flush(*f);
    if (!f->temp_path.empty()) {
        ok = ok && fsync(f->fd) == 0;
        ok = ::close(f->fd) == 0 && ok;
        ok = ok && rename(f->temp_path.c_str(), f->target_path.c_str()) == 0;
        if (!ok) unlink(f->temp_path.c_str());
        if (ok) sync_directory_of(f->target_path);
        *f = File{};
        return ok;
    }
    ok = ::close(f->fd) == 0 && ok;
    *f = File{};
    return ok;
}

} // namespace pc
