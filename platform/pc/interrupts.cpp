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

} // namespace

Interrupts::Interrupts() : Interrupts(Events{}) {}

Interrupts::Interrupts(Events events) : events_(std::move(events)) {
    for (int v = 0; v < 256; ++v) table_[v] = bios_vector(v);
}

void Interrupts::hook(InterruptHandler handler, unsigned stack_bytes, uint8_t vector) {
    const Vector entry = entry_vector(next_entry_++);
    Entry& e = entries_[entry];
    e = Entry{handler, std::max(stack_bytes, min_stack_bytes), entry};
    kept_[vector].push_back(table_[vector]);
    table_[vector] = entry;
    serving_[vector] = &e;
}

void Interrupts::unhook(uint8_t vector) {
    if (kept_[vector].empty()) return;
    const Vector entry = table_[vector];
    table_[vector] = kept_[vector].back();
    kept_[vector].pop_back();
    auto back = entries_.find(table_[vector]);
    serving_[vector] = back == entries_.end() ? nullptr : &back->second;
    // A running handler keeps its entry until it returns (it may unhook its own vector).
    auto it = entries_.find(entry);
    if (it != entries_.end() && !it->second.running) entries_.erase(it);
}

bool Interrupts::hooked(uint8_t vector) const {
    return serving_[vector] != nullptr;
}

bool Interrupts::raise_default(uint8_t vector) {
    if (hardware_vector(vector) && events_.end_of_interrupt) events_.end_of_interrupt();
    if (vector == break_vector) dos_exit(break_exit_status);
    return true;
}

void Interrupts::release_if_unused(Vector entry) {
    for (int v = 0; v < 256; ++v) {
        if (table_[v] == entry ||
            std::find(kept_[v].begin(), kept_[v].end(), entry) != kept_[v].end())
            return;
    }
    entries_.erase(entry);
}

void Interrupts::run_pending_break() {
    if (!break_pending_) return;
    const Entry* e = serving_[break_vector];
    if (e != nullptr && e->running) return; // stays pending, never nested
    break_pending_ = false;
    raise(break_vector);
}

} // namespace pc
