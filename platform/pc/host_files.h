// The host's file system as the DOS files use it: the two dozen calls that open, read, write,
// lock, link, rename, list and remove files, each with the meaning and the errors of the POSIX
// call it stands for (-1 and errno, or as noted). The DOS file code above it (modes, text
// translation, replacing on close, the read-only attribute, abandoned saves, the name rule) is
// the same code whichever store is under it.
//
// The program runs on the real one (host_files() unless told otherwise). A harness that runs the
// program on a great many short inputs may put an in-memory store in its place
// (platform/pc/memory_files.h), which behaves as the real one does on everything the code above
// relies on: names that exist or not, a link or a no-replace rename that finds its name taken, a
// lock held by another handle, a folder's listing, permission bits.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace pc {

class HostFiles {
  public:
    virtual ~HostFiles() = default;

    // open(2), with O_TMPFILE for an unnamed file in the folder path.
    virtual int open(const std::string& path, int flags, mode_t mode) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void* bytes, size_t count) = 0;
    virtual ssize_t write(int fd, const void* bytes, size_t count) = 0;
    virtual ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) = 0;
    virtual int fstat(int fd, struct stat& st) = 0;
    virtual int stat(const std::string& path, struct stat& st) = 0;
    virtual int lstat(const std::string& path, struct stat& st) = 0;
    // Clears O_NONBLOCK on a descriptor opened with it.
    virtual int make_blocking(int fd) = 0;
    virtual int ftruncate(int fd, off_t size) = 0;
    virtual int fsync(int fd) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    // posix_fallocate(fd, 0, size): 0 or the error number itself.
    virtual int reserve(int fd, off_t size) = 0;
    // flock(fd, LOCK_EX | LOCK_NB).
    virtual int lock(int fd) = 0;
    virtual int unlink(const std::string& path) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // renameat2 with RENAME_NOREPLACE (EINVAL or ENOSYS where the file system has none).
    virtual int rename_no_replace(const std::string& from, const std::string& to) = 0;
    virtual int link(const std::string& from, const std::string& to) = 0;
    // Gives the file open as fd (an O_TMPFILE one) the name path; EEXIST when it is taken.
    virtual int link_open_file(int fd, const std::string& path) = 0;
    // mkostemp(name_template, O_CLOEXEC): the trailing XXXXXX replaced, the file made 0600.
    virtual int make_unique_file(std::string& name_template) = 0;
    // The names in folder ("." and ".." among them), in no particular order; false when it
    // cannot be read.
    virtual bool list(const std::string& folder, std::vector<std::string>& names) = 0;
    // realpath(3).
    virtual bool real_path(const std::string& path, std::string& out) = 0;
    // access(path, W_OK).
    virtual int access_write(const std::string& path) = 0;
    // The permissions a plain create gives: 0666 less the process's umask.
    virtual mode_t new_file_mode() = 0;
    // geteuid(2): the user whose rights the permission bits are judged for.
    virtual uid_t effective_user() = 0;
};

// The store the DOS files use now.
HostFiles& host_files();
// From now on the DOS files use files (nullptr: the host's real file system again). The caller
// keeps files alive while it is in use.
void use_host_files(HostFiles* files);

} // namespace pc
