// The host's real file system: each call is the system call it names.
#include "platform/pc/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace pc {

namespace {

// Keeps no data of its own, so the one static object below can serve every caller.
class RealFiles final : public HostFiles {
  public:
    int open(const std::string& path, int flags, mode_t mode) override {
        return ::open(path.c_str(), flags, mode);
    }
    int close(int fd) override { return ::close(fd); }
    ssize_t read(int fd, void* bytes, size_t count) override { return ::read(fd, bytes, count); }
    ssize_t write(int fd, const void* bytes, size_t count) override {
        return ::write(fd, bytes, count);
    }
    ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) override {
        return ::pwrite(fd, bytes, count, at);
    }
    int fstat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
    int stat(const std::string& path, struct stat& st) override {
        return ::stat(path.c_str(), &st);
    }
    int lstat(const std::string& path, struct stat& st) override {
        return ::lstat(path.c_str(), &st);
    }
    int make_blocking(int fd) override {
        const int now = fcntl(fd, F_GETFL);
        // F_SETFL replaces the status flags together, so the current ones are read first and
        // written back with just O_NONBLOCK taken out.
        return now < 0 ? -1 : fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    }
    int ftruncate(int fd, off_t size) override { return ::ftruncate(fd, size); }
    int fsync(int fd) override { return ::fsync(fd); }
    int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    // posix_fallocate returns its error and does not set errno, so a caller tests for nonzero, not
    // for -1.
    int reserve(int fd, off_t size) override { return posix_fallocate(fd, 0, size); }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK. The lock belongs to the open file
    // description, so a second open of the same file conflicts even within this process.
    int lock(int fd) override { return flock(fd, LOCK_EX | LOCK_NB); }
    int unlink(const std::string& path) override { return ::unlink(path.c_str()); }
    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str());
    }
    int rename_no_replace(const std::string& from, const std::string& to) override {
        return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    }
    int link(const std::string& from, const std::string& to) override {
        return ::link(from.c_str(), to.c_str());
    }
    // Linking through /proc needs no privilege, unlike AT_EMPTY_PATH.
    int link_open_file(int fd, const std::string& path) override {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // The /proc entry (for fd 7, /proc/self/fd/7) is a symbolic link; without
        // AT_SYMLINK_FOLLOW linkat would try to link that entry instead of the open file.
        return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    }
    int make_unique_file(std::string& name_template) override {
        // mkostemp writes the chosen name over the trailing XXXXXX in the string's own buffer; the
        // length stays the same, so the string remains valid.
        return mkostemp(name_template.data(), O_CLOEXEC);
    }
    bool list(const std::string& folder, std::vector<std::string>& names) override {
        // The deleter closes the folder on every way out, even if adding a name throws, and is not
        // called for a null DIR. Names are appended to what the caller's vector already holds.
        std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(folder.c_str()), closedir);
        if (!d) return false;
        while (const dirent* e = readdir(d.get())) names.emplace_back(e->d_name);
        return true;
    }
    bool real_path(const std::string& path, std::string& out) override {
        char real[PATH_MAX];
        // realpath needs a buffer of PATH_MAX bytes here; on failure out keeps its old value.
        if (!realpath(path.c_str(), real)) return false;
        out = real;
        return true;
    }
    int access_write(const std::string& path) override { return access(path.c_str(), W_OK); }
    mode_t new_file_mode() override {
        // umask can be read only by setting it, so it is zeroed and put back at once. A mask of
        // 022 gives 0644.
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }
    // Asked every time: a process (a test's child) may become another user on the way.
    uid_t effective_user() override { return geteuid(); }
};

RealFiles real_files;
HostFiles* current = &real_files;

} // namespace

HostFiles& host_files() {
    return *current;
}

void use_host_files(HostFiles* files) {
    // Falling back to the real store keeps current from ever being null, which host_files() relies
    // on when it dereferences it.
    current = files ? files : &real_files;
}

} // namespace pc
