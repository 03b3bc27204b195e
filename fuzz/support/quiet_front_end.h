// A front end for harnesses that run a piece of the program without files or a line: the clock
// stands still (so no tick is ever due), nothing arrives, the real streams are swallowed, and a
// program that idles ends the piece by the exception Idle. No terminal, no network, no files.
#pragma once

#include "platform/pc/front_end.h"
#include "platform/pc/machine.h"

namespace fuzz {

struct Idle {};

class QuietFrontEnd : public pc::FrontEnd {
  public:
    int64_t now_ns() override { return 0; }
    // The terminal front end's pace: nothing is ever due here, so looking less often loses nothing.
    int requests_per_service() const override { return 64; }
    void poll_input(pc::Machine&) override {}
    void sleep(pc::Machine&, const pc::WaitSet&) override { throw Idle{}; }
    void bell() override {}
    void write_real(int, const void*, size_t) override {}
    int read_real_stdin() override { return -1; }
};

} // namespace fuzz
