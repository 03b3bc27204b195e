// DOS file handles over POSIX files, with the C runtime's text translation.
//
// Text mode: a CR directly before an LF is dropped on reading (a CR elsewhere is kept), a Ctrl-Z
// ends the file for the reader (nothing after it is read) and at_end looks ahead, so it is true as
// soon as no byte is left or the next one is a Ctrl-Z; every LF written goes out as CR LF. Binary
// mode passes bytes unchanged, and a handle may change mode at any moment (setmode), so a reader
// stopped at a Ctrl-Z can read on in binary from it. Names go through the DOS name rule
// (platform/name_rule.h).
//
// Every open is made without blocking (a named pipe without a writer must not hang the program)
// and the descriptor is then made blocking again, to be used as the host allows. A file with the
// read-only attribute (platform/file_rights.h) is never opened for writing, emptied or replaced.
//
// A replacing file is written to a locked temporary file in the target's directory and only put
// in place by close (platform/file_commit.h). An in-place file keeps what is written until close,
// which rewrites the target. Any failure on the way leaves the old file as it was and removes the
// temporary file; so does a handle still open when the machine ends.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace pc {

class DosFiles {
  public:
    static constexpr int max_open = 16;
    static constexpr int first_handle = 5; // 0 to 4 are DOS's standard handles

    DosFiles() = default;
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Modes "r", "w", "a" (text) and "rb", "wb", "ab" (binary); a "t" is accepted for text. Returns
    // a handle or -1 (no such file, no permission, read-only, a directory, an unknown mode, no free
    // handle).
    int open(const std::string& name, const std::string& mode);
    int create_replacing(const std::string& name, bool text);
    int create_new(const std::string& name, bool text);
    int create_in_place(const std::string& name, bool text);

    int read_byte(int handle);
    bool at_end(int handle);
    bool read_failed(int handle) const;
    // Up to count bytes as that many read_byte calls would read them, stopping at the first -1
    // (the end, a Ctrl-Z in text mode, an error: read_failed tells which). Gives how many.
    size_t read(int handle, uint8_t* bytes, size_t count);
    // A line as a reader that looks with at_end before every read_byte reads it: up to count
    // bytes, the LF that ends it kept, stopping before the end or a Ctrl-Z in text mode.
    size_t read_line(int handle, uint8_t* bytes, size_t count);
    bool write_byte(int handle, uint8_t byte);
    // count bytes as that many write_byte calls would write them, stopping at the first error.
    bool write(int handle, const uint8_t* bytes, size_t count);
    bool close(int handle);
    bool set_text_mode(int handle, bool text);
    bool is_file(int handle) const;

    // How many requests so far, in the whole process, could have made, written, renamed or removed
    // a file (counted whether they succeeded or not): a harness that empties its folders between
    // runs need not look at them while the count stands still.
    static uint64_t changes() { return changes_; }

    // ---- Names, not handles.
    static bool remove(const std::string& name);
    static bool rename(const std::string& from, const std::string& to);
    // False when there is no such file; else the DOS attributes (read-only, directory).
    static bool attributes(const std::string& name, uint8_t& attributes);
    struct Found {
        std::string path;
        uint64_t size;
        std::time_t written;
    };
    // The regular files of FOLDER/PREFIX (see dos_find_files), in the order of their names.
    static std::vector<Found> find(const std::string& pattern);
    // The abandoned temporary files of name's replacing creates (see dos_recover_abandoned_saves).
    static int recover_abandoned_saves(const std::string& name, std::time_t now_s,
                                       const std::function<void(const Found&)>& keep);

  private:
    enum class Kind { plain, replacing, in_place };
    struct File {
        int fd = -1;
        Kind kind = Kind::plain;
        bool reading = false;
        bool regular = false; // a disk file, not a device or a pipe (an open file keeps its type)
        bool text = false;
        bool failed = false; // a read or write error happened
        bool last_read_failed = false;
        bool ended = false; // a Ctrl-Z was met, or the end
        std::vector<uint8_t> buffer;
        size_t pos = 0;          // next unread byte of buffer
        size_t filled = 0;       // reading: how much of buffer the last read gave
        std::string temp_path;   // replacing: where it is written
        std::string target_path; // replacing: what it replaces at close
    };

    File* free_file();
    int give(File& f);
    File* get(int handle);
    const File* get(int handle) const;
    int peek_raw(File& f);
    bool fill(File& f);
    bool write_out(File& f, const uint8_t* bytes, size_t count);
    bool flush(File& f);
    bool append(File& f, const uint8_t* bytes, size_t count);
    void discard(File& f);

    std::array<File, max_open> files_{};
    static inline uint64_t changes_ = 0;
};

} // namespace pc
