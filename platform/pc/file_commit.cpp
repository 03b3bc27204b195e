#include "platform/pc/file_commit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/pc/host_files.h"

namespace pc {

namespace {

constexpr const char* temp_marker = ".navigor-save-";
constexpr int temp_name_tries = 100;

struct Split {
    std::string dir;  // with its trailing '/', or "" for the working directory
    std::string base; // the file's own name
};

Split split(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string temp_prefix(const Split& s) {
    return "." + s.base + temp_marker;
}

// The temporary file's name, dir and prefix then random letters, put together in name's room.
// The six letters are the base-62 digits of one 64-bit random draw: one draw, not six.
void temp_name(const Split& s, std::string& name) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr size_t random_letters = 6;
    static constexpr uint64_t letter_count = sizeof letters - 1;
    static std::mt19937_64 generator{std::random_device{}()};
    name.assign(s.dir).append(".").append(s.base).append(temp_marker);
    uint64_t bits = generator();
    for (size_t i = 0; i < random_letters; ++i) {
        name.push_back(letters[bits % letter_count]);
        bits /= letter_count;
    }
}

// The rename itself is made durable too, so a power loss right after the save keeps the new file.
void sync_directory_of(const std::string& path) {
    const Split s = split(path);
    HostFiles& host = host_files();
    const int fd = host.open(s.dir.empty() ? "." : s.dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    host.fsync(fd);
    host.close(fd);
}

// An unnamed file in the folder, locked, then given its name: nobody sees it without the lock.
int unnamed_then_linked(const Split& s, mode_t mode, std::string& temp_path) {
#ifdef O_TMPFILE
    HostFiles& host = host_files();
    const int fd = host.open(s.dir.empty() ? "." : s.dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (host.lock(fd) != 0) {
        host.close(fd);
        return -1;
    }
    for (int i = 0; i < temp_name_tries; ++i) {
        temp_name(s, temp_path);
        if (host.link_open_file(fd, temp_path) == 0) return fd;
        if (errno != EEXIST) break;
    }
    temp_path.clear();
    host.close(fd);
#else
    (void)s;
    (void)mode;
    (void)temp_path;
#endif
    return -1;
}

// A named file, locked at once; the age rule of abandoned_saves covers the moment in between.
int named_then_locked(const Split& s, mode_t mode, std::string& temp_path) {
    HostFiles& host = host_files();
    std::string name = s.dir + temp_prefix(s) + "XXXXXX";
    const int fd = host.make_unique_file(name);
    if (fd < 0) return -1;
    if (host.lock(fd) != 0 || host.fchmod(fd, mode) != 0) {
        host.unlink(name);
        host.close(fd);
        return -1;
    }
    temp_path = name;
    return fd;
}

bool write_all_at(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            host_files().pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n > 0)
            done += size_t(n);
        else if (!(n < 0 && errno == EINTR))
            return false;
    }
    return true;
}

} // namespace

std::string save_target(const std::string& path) {
    HostFiles& host = host_files();
    struct stat st;
    std::string real;
    if (host.lstat(path, st) == 0 && S_ISLNK(st.st_mode) && host.real_path(path, real)) return real;
    return path;
}

int make_save_temp(const std::string& target, mode_t mode, std::string& temp_path) {
    const Split s = split(target);
    const int fd = unnamed_then_linked(s, mode, temp_path);
    if (fd >= 0) {
        host_files().fchmod(fd, mode); // O_TMPFILE's mode passed through the umask
        return fd;
    }
    return named_then_locked(s, mode, temp_path);
}

bool commit_replacing(int fd, const std::string& temp_path, const std::string& target) {
    HostFiles& host = host_files();
    bool ok = host.fsync(fd) == 0;
    ok = ok && host.rename(temp_path, target) == 0;
    if (ok)
        sync_directory_of(target);
    else
        host.unlink(temp_path);
    // Closed only now: until the rename the lock told everybody that this save is alive.
    ok = host.close(fd) == 0 && ok;
    return ok;
}

bool commit_in_place(int fd, const std::vector<uint8_t>& bytes) {
    HostFiles& host = host_files();
    struct stat st;
    bool ok = host.fstat(fd, st) == 0;
    if (ok) {
        const off_t reserve = std::max(st.st_size, off_t(bytes.size()));
        // A full disk shows here, before a byte of the old contents is overwritten. A file
        // system that cannot reserve space goes on without.
        const int reserved = reserve > 0 ? host.reserve(fd, reserve) : 0;
        ok = reserved == 0 || reserved == EOPNOTSUPP || reserved == EINVAL;
    }
    ok = ok && write_all_at(fd, bytes);
    ok = ok && host.ftruncate(fd, off_t(bytes.size())) == 0;
    ok = ok && host.fsync(fd) == 0;
    ok = host.close(fd) == 0 && ok;
    return ok;
}

int abandoned_saves(const std::string& target, std::time_t now_s, std::time_t min_age_s,
                    const std::function<void(const std::string& path, std::time_t written)>& keep) {
    const Split s = split(target);
    const std::string prefix = temp_prefix(s);
    HostFiles& host = host_files();
    std::vector<std::string> entries;
    if (!host.list(s.dir.empty() ? "." : s.dir, entries)) return 0;
    std::vector<std::string> names;
    for (std::string& entry : entries) {
        if (entry.rfind(prefix, 0) == 0) names.push_back(std::move(entry));
    }
    std::sort(names.begin(), names.end());
    int kept = 0;
    for (const std::string& name : names) {
        const std::string path = s.dir + name;
        const int fd = host.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat st;
        const bool ours = host.fstat(fd, st) == 0 && S_ISREG(st.st_mode);
        // A lock that cannot be taken belongs to a save under way; a young file may belong to one
        // that has not taken its lock yet.
        if (ours && host.lock(fd) == 0 && now_s - st.st_mtime > min_age_s) {
            if (st.st_size == 0) {
                host.unlink(path);
            } else {
                keep(path, st.st_mtime);
                ++kept;
            }
        }
        host.close(fd);
    }
    return kept;
}

} // namespace pc
