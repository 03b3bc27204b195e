// What every end-to-end test needs besides tmux and the far end: a scratch directory for the
// map file, whole-file reads, the pane options that start navigor there, and the skip when
// the tools are missing.
#pragma once

#include "tests/e2e/tmux_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names in it (no "." or "..").
    std::vector<std::string> names() const;

  private:
    std::string path_;
};

bool file_exists(const std::string& path);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// The lines of a text whose lines end in CR LF; false in `all_crlf` when any line end is not.
std::vector<std::string> crlf_lines(const std::string& text, bool* all_crlf = nullptr);

// Why the tests cannot run here (no tmux), or "" when they can.
std::string missing_tools();

// navigor with these arguments, run in `dir`.
PaneOptions navigor_pane(const ScratchDir& dir, const std::vector<std::string>& args);

// The numbers of a text, in order ("Warps lead to 132, 272" gives 132, 272).
std::vector<int> numbers_in(const std::string& text);

} // namespace e2e

#define E2E_SKIP_UNLESS_READY()                                                                    \
    do {                                                                                           \
        const std::string missing = ::e2e::missing_tools();                                        \
        if (!missing.empty()) GTEST_SKIP() << missing;                                             \
    } while (false)
