// A file store in memory, for harnesses that run the program on a great many short inputs: the
// host files' calls without a system call. It holds a few folders (absolute paths, made with
// their parents when the store is made) and the regular files made in them; names resolve as the
// host resolves them (relative to the working directory given, "." and ".." walked, a file
// where a folder should be is ENOTDIR), with the host's errors on the way.
//
// What the DOS files rely on behaves as on the host: O_CREAT, O_EXCL, O_TRUNC and O_APPEND; an
// unnamed O_TMPFILE file linked under a name later; a link or a no-replace rename onto a name that
// exists fails with EEXIST, a rename replaces a file and never a folder; an exclusive lock is
// held by one open file and freed by its close; a file removed while open lives on until closed;
// folder listings with "." and ".."; permission bits for the owner (every file is the running
// user's; the superuser opens and writes whatever the bits say, as on the host). Times are the
// host's wall clock. No symbolic links, devices or pipes can be made, and the store never fills.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pc/host_files.h"

namespace pc {

// The store itself, with no virtual function: the undefined-behaviour sanitizer checks the type of
// a polymorphic object at every member call and access, and a walk makes dozens of them.
class MemoryStore {
  public:
    // folders: absolute paths; working_dir: the absolute name relative names start from (one of
    // them, or a parent of one).
    MemoryStore(const std::vector<std::string>& folders, const std::string& working_dir);
    ~MemoryStore();
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;

    // Removes every name in folder (files open meanwhile live on until closed).
    void empty(const std::string& folder);

    int open(const std::string& path, int flags, mode_t mode);
    int close(int fd);
    ssize_t read(int fd, void* bytes, size_t count);
    ssize_t write(int fd, const void* bytes, size_t count);
    ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at);
    int fstat(int fd, struct stat& st);
    int stat(const std::string& path, struct stat& st);
    int lstat(const std::string& path, struct stat& st);
    int make_blocking(int fd);
    int ftruncate(int fd, off_t size);
    int fsync(int fd);
    int fchmod(int fd, mode_t mode);
    int reserve(int fd, off_t size);
    int lock(int fd);
    int unlink(const std::string& path);
    int rename(const std::string& from, const std::string& to);
    int rename_no_replace(const std::string& from, const std::string& to);
    int link(const std::string& from, const std::string& to);
    int link_open_file(int fd, const std::string& path);
    int make_unique_file(std::string& name_template);
    bool list(const std::string& folder, std::vector<std::string>& names);
    bool real_path(const std::string& path, std::string& out);
    int access_write(const std::string& path);
    mode_t new_file_mode();
    // The user the store was made by, who owns every file in it.
    uid_t effective_user() { return user_; }

  private:
    struct Node {
        bool folder = false;
        mode_t mode = 0;
        uint64_t id = 0;
        int64_t written_s = 0;
        // A string, not a vector: its append copies at once, with no room cleared before (a
        // save writes a whole map), and a longer size reads as zero bytes all the same.
        std::string bytes;
        int locked_by = -1; // the descriptor whose open file holds the lock
    };
    struct Open {
        std::shared_ptr<Node> node;
        int flags = 0;
        off_t offset = 0;
        bool in_use = false;
    };
    // Where a path leads: its canonical absolute name, once the walk to its folder got there.
    // The harness asks for the same few names thousands of times, so a Place is one of two kept
    // by the store, its name's room kept from call to call.
    struct Place {
        int error = 0;               // of the walk to the folder; ENOENT or ENOTDIR
        std::string path;            // canonical, absolute
        bool must_be_folder = false; // written with a trailing '/'
        bool dots_last = false;      // ends in "." or "..", which no rename takes
    };
    // By canonical name: a harness looks its few names up thousands of times, and a hash of a
    // long name costs less than the comparisons of a tree.
    using Names = std::unordered_map<std::string, std::shared_ptr<Node>>;
    // A name for node, where there is none yet; and a name gone (the one after it is returned),
    // its entry kept for the next name.
    void add_name(const std::string& name, std::shared_ptr<Node> node);
    Names::iterator drop_name(Names::iterator it);

    const Place& place(const std::string& path, Place& into) const;
    const Place& place(const std::string& path) const { return place(path, first_); }
    Node* find(const std::string& canonical) const;
    bool within_known_folder(std::string_view canonical) const;
    // A folder is moved or removed: what the walks knew may be gone.
    void forget_known_folders();
    bool has_names_in(const std::string& folder) const;
    std::shared_ptr<Node> new_node(bool folder, mode_t mode);
    // Lets go of node; a file nobody else holds keeps its room for the next new_node.
    void retire(std::shared_ptr<Node>& node);
    Open* get(int fd);
    int fail(int error) const;
    bool fail_listing(int error) const;
    bool may(const Node& node, int access) const;
    void fill_stat(const Node& node, struct stat& st) const;
    // Moves what from names and, for a folder, everything beneath it to to.
    void move_names(const std::string& from, const std::string& to);

    // Files gone from every name and every open file, with their bytes' room: a harness makes
    // and drops the same few files for every input, each a node and a few growing buffers.
    static constexpr size_t max_spare_nodes = 16;
    static constexpr size_t max_spare_bytes = 64 * 1024;
    std::vector<std::shared_ptr<Node>> spare_nodes_;
    std::vector<Names::node_type> spare_names_;
    Names names_;
    mutable Place first_;
    mutable Place second_;
    mutable std::array<std::string, 2> known_folders_; // canonical; "" where none is known
    mutable size_t next_known_ = 0;                    // the one the next folder found replaces
    mutable bool working_dir_known_ = false; // found to be a folder since the last forgetting
    std::vector<Open> open_;
    std::string working_dir_;
    uint64_t next_id_ = 1;
    uint64_t next_unique_ = 0;
    uid_t user_ = 0;
    gid_t group_ = 0;
    mode_t umask_ = 0;
};

// The store as the DOS files use it: each host call handed to the store.
class MemoryFiles final : public HostFiles {
  public:
    // folders: absolute paths; working_dir: the absolute name relative names start from (one of
    // them, or a parent of one).
    MemoryFiles(const std::vector<std::string>& folders, const std::string& working_dir)
        : store_(folders, working_dir) {}

    // Removes every name in folder (files open meanwhile live on until closed).
    void empty(const std::string& folder) { store_.empty(folder); }

    int open(const std::string& path, int flags, mode_t mode) override {
        return store_.open(path, flags, mode);
    }
    int close(int fd) override { return store_.close(fd); }
    ssize_t read(int fd, void* bytes, size_t count) override {
        return store_.read(fd, bytes, count);
    }
    ssize_t write(int fd, const void* bytes, size_t count) override {
        return store_.write(fd, bytes, count);
    }
    ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) override {
        return store_.pwrite(fd, bytes, count, at);
    }
    int fstat(int fd, struct stat& st) override { return store_.fstat(fd, st); }
    int stat(const std::string& path, struct stat& st) override { return store_.stat(path, st); }
    int lstat(const std::string& path, struct stat& st) override { return store_.lstat(path, st); }
    int make_blocking(int fd) override { return store_.make_blocking(fd); }
    int ftruncate(int fd, off_t size) override { return store_.ftruncate(fd, size); }
    int fsync(int fd) override { return store_.fsync(fd); }
    int fchmod(int fd, mode_t mode) override { return store_.fchmod(fd, mode); }
    int reserve(int fd, off_t size) override { return store_.reserve(fd, size); }
    int lock(int fd) override { return store_.lock(fd); }
    int unlink(const std::string& path) override { return store_.unlink(path); }
    int rename(const std::string& from, const std::string& to) override {
        return store_.rename(from, to);
    }
    int rename_no_replace(const std::string& from, const std::string& to) override {
        return store_.rename_no_replace(from, to);
    }
    int link(const std::string& from, const std::string& to) override {
        return store_.link(from, to);
    }
    int link_open_file(int fd, const std::string& path) override {
        return store_.link_open_file(fd, path);
    }
    int make_unique_file(std::string& name_template) override {
        return store_.make_unique_file(name_template);
    }
    bool list(const std::string& folder, std::vector<std::string>& names) override {
        return store_.list(folder, names);
    }
    bool real_path(const std::string& path, std::string& out) override {
        return store_.real_path(path, out);
    }
    int access_write(const std::string& path) override { return store_.access_write(path); }
    mode_t new_file_mode() override { return store_.new_file_mode(); }
    uid_t effective_user() override { return store_.effective_user(); }

  private:
    MemoryStore store_;
};

} // namespace pc
