// What every end-to-end test needs: the shared tmux driver, far end and stand-in BBS
// (tests/support) by the names used here, a scratch directory for the map file, whole-file reads,
// the pane options that start navigor there, and the skip when tmux is missing.
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_server.h"
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

// The shared helpers (tests/support), by the names these tests use.
using test_support::CommandResult;
using test_support::LoopbackListener;
using test_support::PaneOptions;
using test_support::program_in_path;
using test_support::run_command;
using test_support::ScratchDir;
using test_support::SimServer;
using test_support::tmux_available;
using test_support::TmuxSession;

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
