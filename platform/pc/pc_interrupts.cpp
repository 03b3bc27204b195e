// The interrupt requests: reading a vector, the hook facility and the time-slice release.
#include "platform/pc.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/request.h"

namespace pc {

Vector get_interrupt_vector(uint8_t vector) {
    return begin_request().interrupts().get(vector);
}

void hook_interrupt(InterruptHandler handler, unsigned stack_bytes, uint8_t vector) {
    Machine& m = begin_request();
    m.interrupts().hook(handler, stack_bytes, vector);
    m.note_activity();
}

void unhook_interrupt(uint8_t vector) {
    Machine& m = begin_request();
    m.interrupts().unhook(vector);
    m.note_activity();
}

void release_time_slice() {
    begin_request().note_idle_poll(true);
}

} // namespace pc
