#include "platform/pc/interrupts.h"

#include <algorithm>
#include <utility>

namespace pc {

namespace {

constexpr uint8_t break_vector = 0x23;
constexpr unsigned min_stack_bytes = 128;

// BIOS vectors point into the ROM segment F000h, hook entries into a segment of the program's
// own, so no hook entry can ever equal a value a vector held before.
constexpr Vector bios_vector(int vector) {
    return Vector(0xF000) << 16 | Vector(0xE000 + vector * 4);
}
constexpr Vector entry_vector(Vector n) {
    return Vector(0x1000 + (n >> 12)) << 16 | (n & 0xFFF) << 4;
}

bool hardware_vector(uint8_t vector) {
    return vector >= 0x08 && vector <= 0x0F;
}

} // namespace

Interrupts::Interrupts(Events events) : events_(std::move(events)) {
    for (int v = 0; v < 256; ++v) table_[v] = bios_vector(v);
}

void Interrupts::hook(InterruptHandler handler, unsigned stack_bytes, uint8_t vector) {
    const Vector entry = entry_vector(next_entry_++);
    entries_[entry] = Entry{handler, std::max(stack_bytes, min_stack_bytes)};
    kept_[vector].push_back(table_[vector]);
    table_[vector] = entry;
}

void Interrupts::unhook(uint8_t vector) {
    if (kept_[vector].empty()) return;
    const Vector entry = table_[vector];
    table_[vector] = kept_[vector].back();
    kept_[vector].pop_back();
    // A running handler keeps its entry until it returns (it may unhook its own vector).
    auto it = entries_.find(entry);
    if (it != entries_.end() && !it->second.running) entries_.erase(it);
}

bool Interrupts::hooked(uint8_t vector) const {
    return entries_.count(table_[vector]) != 0;
}

bool Interrupts::raise(uint8_t vector) {
    auto it = entries_.find(table_[vector]);
    if (it == entries_.end()) {
        if (hardware_vector(vector) && events_.end_of_interrupt) events_.end_of_interrupt();
        if (vector == break_vector) dos_exit(break_exit_status);
        return true;
    }
    if (it->second.running) return false;
    const Vector entry = it->first;
    const InterruptHandler handler = it->second.handler;
    it->second.running = true;
    // Clears the running mark however the handler leaves (it may end the program by throwing),
    // and releases the entry if the handler unhooked itself meanwhile.
    struct Running {
        Interrupts& self;
        Vector entry;
        uint8_t vector;
        bool hardware;
        ~Running() {
            if (hardware) --self.hardware_depth_;
            auto e = self.entries_.find(entry);
            if (e == self.entries_.end()) return;
            e->second.running = false;
            // Still on the vector it served: the common case, decided by one look.
            if (self.table_[vector] == entry) return;
            bool still_used = false;
            for (int v = 0; v < 256 && !still_used; ++v) {
                still_used = self.table_[v] == entry ||
                             std::find(self.kept_[v].begin(), self.kept_[v].end(), entry) !=
                                 self.kept_[v].end();
            }
            if (!still_used) self.entries_.erase(e);
        }
    } running{*this, entry, vector, hardware_vector(vector)};
    if (running.hardware) ++hardware_depth_;
    if (events_.handler_ran) events_.handler_ran(vector);
    handler();
    return true;
}

void Interrupts::run_pending_break() {
    if (!break_pending_) return;
    auto it = entries_.find(table_[break_vector]);
    if (it != entries_.end() && it->second.running) return; // stays pending, never nested
    break_pending_ = false;
    raise(break_vector);
}

} // namespace pc
