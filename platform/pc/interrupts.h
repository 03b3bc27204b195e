// The interrupt vector table, the hook facility and the delivery of interrupts.
//
// Every vector starts with a distinct "BIOS" value. hook_interrupt keeps the vector's value and
// installs a new entry; unhook puts the kept value back exactly, so hooks nest and come undone in
// reverse order. raise(vector) runs the handler of the entry the vector holds; a vector that was
// never hooked gets the default: the BIOS's end of interrupt for the hardware vectors 08h to 0Fh,
// the program's end for the break vector 23h (DOS's own Ctrl-C handler ends the program), nothing
// for the others.
//
// A handler is not entered again while it runs: a tick or a received byte can interrupt the break
// handler, but the break handler never interrupts itself. Handlers run on the program's stack
// inside one of its requests; an exception from a handler (ProgramExit) leaves through raise.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/pc.h"

namespace pc {

class Interrupts {
  public:
    // The exit status of a program ended by the break while it has no break handler.
    static constexpr int break_exit_status = 1;

    struct Events {
        std::function<void()> end_of_interrupt;   // the default of vectors 08h to 0Fh
        std::function<void(uint8_t)> handler_ran; // a hooked handler ran on this vector
    };

    explicit Interrupts(Events events = {});

    Vector get(uint8_t vector) const { return table_[vector]; }
    void hook(InterruptHandler handler, unsigned stack_bytes, uint8_t vector);
    void unhook(uint8_t vector);
    bool hooked(uint8_t vector) const;

    // Run the vector now. False when its handler is already running (it is not entered again).
    bool raise(uint8_t vector);

    // While a hardware interrupt's handler runs, interrupts are off, as on the PC: nothing else
    // is delivered inside it.
    bool in_hardware_handler() const { return hardware_depth_ > 0; }

    // The break: noted now (Ctrl-C, a signal), run at the program's next request.
    void request_break() { break_pending_ = true; }
    bool break_pending() const { return break_pending_; }
    void run_pending_break();

  private:
    struct Entry {
        InterruptHandler handler;
        unsigned stack_bytes;
        bool running = false;
    };

    std::array<Vector, 256> table_{};
    std::array<std::vector<Vector>, 256> kept_{};
    std::map<Vector, Entry> entries_;
    Vector next_entry_ = 0;
    bool break_pending_ = false;
    int hardware_depth_ = 0;
    Events events_;
};

} // namespace pc
