#include "platform/pc/interrupts.h"

#include <algorithm>
#include <array>
#include <iterator>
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
constexpr std::array<Vector, 256> bios_table() {
    std::array<Vector, 256> table{};
    for (int v = 0; v < 256; ++v) table[std::size_t(v)] = bios_vector(v);
    return table;
}
constexpr std::array<Vector, 256> bios_values = bios_table();
constexpr Vector entry_vector(Vector n) {
    return Vector(0x1000 + (n >> 12)) << 16 | (n & 0xFFF) << 4;
}

} // namespace

Interrupts::Interrupts() : Interrupts(Events{}) {}

Interrupts::Interrupts(Events events) : table_(bios_values), events_(std::move(events)) {}

void Interrupts::hook(InterruptHandler handler, unsigned stack_bytes, uint8_t vector) {
    const Vector entry = entry_vector(next_entry_++);
    Entry& e = entries_[entry];
    e = Entry{handler, std::max(stack_bytes, min_stack_bytes), entry};
    kept_.push_back({vector, table_[vector]});
    table_[vector] = entry;
    serving_[vector] = &e;
}

void Interrupts::unhook(uint8_t vector) {
    const auto kept = std::find_if(kept_.rbegin(), kept_.rend(),
                                   [vector](const Kept& k) { return k.vector == vector; });
    if (kept == kept_.rend()) return;
    const Vector entry = table_[vector];
    table_[vector] = kept->value;
    kept_.erase(std::next(kept).base());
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
    if (std::find(table_.begin(), table_.end(), entry) != table_.end()) return;
    for (const Kept& k : kept_) {
        if (k.value == entry) return;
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
