// The fixture of every test of the program's own code: each test begins with the program's state
// as it stood when the process started (reset_program_state), so a test binary passes whole, in
// any order and repeated, as when a developer runs it alone under a debugger. A test that runs the
// program more than once (a table of cases) puts the state back again before each run.
#pragma once

#include <gtest/gtest.h>

#include "common/program_state.h"

namespace test_support {

class ProgramAtStart : public ::testing::Test {
  protected:
    ProgramAtStart() { reset_program_state(); }
};

template <typename Param>
class ProgramAtStartWithParam : public ::testing::TestWithParam<Param> {
  protected:
    ProgramAtStartWithParam() { reset_program_state(); }
};

} // namespace test_support
