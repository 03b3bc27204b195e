// For the harnesses on the headless PC: the machine and the program's state are put back as a
// fresh process has them when an input is done, not when the next one begins. So everything an
// input allocates is freed within that input (libFuzzer takes an input that leaves more memory
// allocated than it found for a leak and runs it again, with a leak check, at great cost), and
// every input starts from the same state whichever input came before.
#pragma once

#include <memory>

#include "common/program_state.h"
#include "platform/headless/headless.h"

namespace fuzz {

inline void make_fresh(pc::Headless& harness) {
    harness.reset();
    reset_program_state();
}

// The harness a PC harness makes once: it looks at the terminal front end's pace (there is no
// script whose exact timing must be kept), keeps the program's files in its scratch folders (an
// input names any path: "MAP: /X INITMAP" would write a template into /) and those in memory
// (each save would otherwise cost a dozen system calls: make, lock, link, sync, rename, list),
// and starts fresh.
inline std::unique_ptr<pc::Headless> make_harness() {
    auto harness = std::make_unique<pc::Headless>();
    harness->look_every(256);
    harness->keep_files_within_folders();
    harness->keep_files_in_memory();
    make_fresh(*harness);
    return harness;
}

// Makes the harness fresh when the input's run is done, however the harness returns.
class FreshAtTheEnd {
  public:
    explicit FreshAtTheEnd(pc::Headless& harness) : harness_(harness) {}
    ~FreshAtTheEnd() { make_fresh(harness_); }
    FreshAtTheEnd(const FreshAtTheEnd&) = delete;
    FreshAtTheEnd& operator=(const FreshAtTheEnd&) = delete;

  private:
    pc::Headless& harness_;
};

} // namespace fuzz
