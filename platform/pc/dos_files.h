// DOS file handles over POSIX files, with the C runtime's text translation.
//
// Text mode: a CR directly before an LF is dropped on reading (a CR elsewhere is kept), a Ctrl-Z
// ends the file for the reader (nothing after it is read) and at_end looks ahead, so it is true as
// soon as no byte is left or the next one is a Ctrl-Z; every LF written goes out as CR LF. Binary
// mode passes bytes unchanged. Names go through the DOS name rule (platform/name_rule.h).
//
// A replacing file is written to a temporary file in the target's directory and only put in
// place by close: flushed, synced and renamed over the target. Any failure on the way leaves the
// old file as it was and removes the temporary file; so does a handle still open when the machine
// ends.
#pragma once

#include <array>
#include <cstdint>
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
    // a handle or -1 (no such file, no permission, a directory, an unknown mode, no free handle).
    int open(const std::string& name, const std::string& mode);
    int create_replacing(const std::string& name, bool text);

    int read_byte(int handle);
    bool at_end(int handle);
    bool read_failed(int handle) const;
    bool write_byte(int handle, uint8_t byte);
    bool close(int handle);

    bool valid(int handle) const;
    int open_count() const;

  private:
    struct File {
        int fd = -1;
        bool reading = false;
        bool text = false;
        bool failed = false; // a read or write error happened
        bool last_read_failed = false;
        bool ended = false; // a Ctrl-Z was met, or the end
        std::vector<uint8_t> buffer;
        size_t pos = 0;          // next unread byte of buffer
        std::string temp_path;   // replacing: where it is written
        std::string target_path; // replacing: what it replaces at close
    };

    int place(File file);
    File* get(int handle);
    const File* get(int handle) const;
    int peek_raw(File& f);
    bool fill(File& f);
    bool flush(File& f);
    void discard(File& f);

    std::array<File, max_open> files_{};
};

} // namespace pc
