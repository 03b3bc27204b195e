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
#include "platform/pc/idle_detector.h"

namespace pc {

class Interrupts {
  public:
    // The exit status of a program ended by the break while it has no break handler.
    static constexpr int break_exit_status = 1;

    struct Events {
        std::function<void()> end_of_interrupt; // the default of vectors 08h to 0Fh
        // Told that a hooked handler runs (for every received byte, so without a call): a
        // hardware handler may leave work in the program's memory that it drains by polling.
        IdleDetector* idle = nullptr;
    };

    Interrupts();
    explicit Interrupts(Events events);
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    Vector get(uint8_t vector) const { return table_[vector]; }
    void hook(InterruptHandler handler, unsigned stack_bytes, uint8_t vector);
    void unhook(uint8_t vector);
    bool hooked(uint8_t vector) const;

    // Run the vector now. False when its handler is already running (it is not entered again).
    // A receive interrupt comes for every byte, so the hooked handler is found and run inline.
    bool raise(uint8_t vector) {
        Entry* const e = serving_[vector];
        if (e == nullptr) return raise_default(vector);
        if (e->running) return false;
        run(*e, vector);
        return true;
    }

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
        Vector value; // what the vector holds while this entry serves it
        bool running = false;
    };

    static constexpr bool hardware_vector(uint8_t vector) {
        return vector >= 0x08 && vector <= 0x0F;
    }

    // What a vector without a hook of ours does when raised.
    bool raise_default(uint8_t vector);
    // Runs a hooked entry's handler on its vector.
    void run(Entry& e, uint8_t vector) {
        // Clears the running mark however the handler leaves (it may end the program by
        // throwing), and releases the entry if the handler unhooked itself meanwhile. A running
        // entry is never erased, so the reference holds until then.
        struct Running {
            Interrupts& self;
            Entry& e;
            uint8_t vector;
            ~Running() {
                if (hardware_vector(vector)) --self.hardware_depth_;
                e.running = false;
                // Still on the vector it served: the common case, decided by one look.
                if (self.serving_[vector] != &e) self.release_if_unused(e.value);
            }
        } running{*this, e, vector};
        e.running = true;
        const bool hardware = hardware_vector(vector);
        if (hardware) ++hardware_depth_;
        if (events_.idle) {
            if (hardware)
                events_.idle->hardware_interrupt();
            else
                events_.idle->activity();
        }
        e.handler();
    }
    // Lets go of an entry that no vector holds any more, now or among the kept values.
    void release_if_unused(Vector entry);

    // What each vector holds, the BIOS's values to begin with.
    std::array<Vector, 256> table_;
    // The values the hooks replaced, oldest first: an unhook puts back the last one its vector
    // kept. A program holds a few hooks, so one list costs less to search than a list a vector
    // costs to make afresh with every machine.
    struct Kept {
        uint8_t vector;
        Vector value;
    };
    std::vector<Kept> kept_;
    std::map<Vector, Entry> entries_;
    // The hook entry each vector holds now (nullptr for a value that is no hook of ours), so an
    // interrupt finds its handler in one look. A map's entries stay where they are until erased,
    // and an entry is erased only once no vector holds it.
    std::array<Entry*, 256> serving_{};
    Vector next_entry_ = 0;
    bool break_pending_ = false;
    int hardware_depth_ = 0;
    Events events_;
};

} // namespace pc
