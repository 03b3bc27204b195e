#include "platform/pc/file_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>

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

std::string random_suffix() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, 'x');
    for (char& ch : suffix) ch = letters[pick(generator)];
    return suffix;
}

// The rename itself is made durable too, so a power loss right after the save keeps the new file.
void sync_directory_of(const std::string& path) {
    const Split s = split(path);
    const int fd = ::open(s.dir.empty() ? "." : s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// An unnamed file in the folder, locked, then given its name: nobody sees it without the lock.
int unnamed_then_linked(const Split& s, mode_t mode, std::string& temp_path) {
#ifdef O_TMPFILE
    const int fd =
        ::open(s.dir.empty() ? "." : s.dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    // Linking through /proc needs no privilege, unlike AT_EMPTY_PATH.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int i = 0; i < temp_name_tries; ++i) {
        const std::string name = s.dir + temp_prefix(s) + random_suffix();
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_path = name;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    ::close(fd);
#else
    (void)s;
    (void)mode;
    (void)temp_path;
#endif
    return -1;
}

// A named file, locked at once; the age rule of abandoned_saves covers the moment in between.
int named_then_locked(const Split& s, mode_t mode, std::string& temp_path) {
    std::string name = s.dir + temp_prefix(s) + "XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fchmod(fd, mode) != 0) {
        unlink(name.c_str());
        ::close(fd);
        return -1;
    }
    temp_path = name;
    return fd;
}

bool write_all_at(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n > 0)
            done += size_t(n);
        else if (!(n < 0 && errno == EINTR))
            return false;
    }
    return true;
}

} // namespace

std::string save_target(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(path.c_str(), real)) return real;
    }
    return path;
}

int make_save_temp(const std::string& target, mode_t mode, std::string& temp_path) {
    const Split s = split(target);
    const int fd = unnamed_then_linked(s, mode, temp_path);
    if (fd >= 0) {
        fchmod(fd, mode); // O_TMPFILE's mode passed through the umask
        return fd;
    }
    return named_then_locked(s, mode, temp_path);
}

bool commit_replacing(int fd, const std::string& temp_path, const std::string& target) {
    bool ok = fsync(fd) == 0;
    ok = ok && rename(temp_path.c_str(), target.c_str()) == 0;
    if (ok)
        sync_directory_of(target);
    else
        unlink(temp_path.c_str());
    // Closed only now: until the rename the lock told everybody that this save is alive.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool commit_in_place(int fd, const std::vector<uint8_t>& bytes) {
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        const off_t reserve = std::max(st.st_size, off_t(bytes.size()));
        // A full disk shows here, before a byte of the old contents is overwritten. A file
        // system that cannot reserve space goes on without.
        const int reserved = reserve > 0 ? posix_fallocate(fd, 0, reserve) : 0;
        ok = reserved == 0 || reserved == EOPNOTSUPP || reserved == EINVAL;
    }
    ok = ok && write_all_at(fd, bytes);
    ok = ok && ftruncate(fd, off_t(bytes.size())) == 0;
    ok = ok && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

int abandoned_saves(const std::string& target, std::time_t now_s, std::time_t min_age_s,
                    const std::function<void(const std::string& path, std::time_t written)>& keep) {
    const Split s = split(target);
    const std::string prefix = temp_prefix(s);
    std::vector<std::string> names;
    {
        std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(s.dir.empty() ? "." : s.dir.c_str()),
                                              closedir);
        if (!d) return 0;
        while (const dirent* e = readdir(d.get())) {
            if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    int kept = 0;
    for (const std::string& name : names) {
        const std::string path = s.dir + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // A lock that cannot be taken belongs to a save under way; a young file may belong to one
        // that has not taken its lock yet.
        if (ours && flock(fd, LOCK_EX | LOCK_NB) == 0 && now_s - st.st_mtime > min_age_s) {
            if (st.st_size == 0) {
                unlink(path.c_str());
            } else {
                keep(path, st.st_mtime);
                ++kept;
            }
        }
        ::close(fd);
    }
    return kept;
}

} // namespace pc
