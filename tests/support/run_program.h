// Running a program of the project to its end in the tests: its arguments, standard input and
// working folder given, its exit status, standard output and standard error taken. Within a time
// limit: a program that outlives it is killed and reaped, so no test can hang on one.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct ProgramRun {
    int status = -1; // the exit status, or -1 when it did not end normally in time
    bool timed_out = false;
    std::string out;
    std::string err;
};

// argv[0] is a path or looked up in PATH; no shell.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& working_dir = {},
                       const std::string& stdin_text = {}, int timeout_ms = 20000);

} // namespace test_support
