// The opening of every request of platform/pc.h: the current machine runs what is due; requests
// of the screen, the keyboard and the mouse also mark the screen as in use.
//
// The requests a program makes for every received byte (the ports, the video writes, the mouse and
// input polls) are written as an operation on the machine passed to request() or
// screen_request(). Between two looks of the machine the operation runs at once; when the machine
// looks first (or the screen comes into use), the whole request goes through a function of its
// own, so the common path keeps nothing aside across a call.
#pragma once

#include "platform/pc/machine.h"

namespace pc {

inline Machine& begin_request() {
    Machine& m = Machine::current();
    m.request();
    return m;
}

inline Machine& begin_screen_request() {
    Machine& m = begin_request();
    m.use_screen();
    return m;
}

template <auto operation, typename... Args>
[[gnu::noinline]] auto request_after_look(Args... args) {
    Machine& m = Machine::current();
    m.finish_request_opening();
    return operation(m, args...);
}

template <auto operation, typename... Args>
[[gnu::noinline]] auto screen_request_after_look(Args... args) {
    Machine& m = Machine::current();
    m.finish_request_opening();
    m.use_screen();
    return operation(m, args...);
}

// operation(machine, args...) as a request.
template <auto operation, typename... Args>
inline auto request(Args... args) {
    Machine& m = Machine::current();
    if (!m.open_quick_request()) return request_after_look<operation>(args...);
    return operation(m, args...);
}

// operation(machine, args...) as a request of the screen, the keyboard or the mouse.
template <auto operation, typename... Args>
inline auto screen_request(Args... args) {
    Machine& m = Machine::current();
    if (!m.open_quick_request() || !m.screen_started())
        return screen_request_after_look<operation>(args...);
    return operation(m, args...);
}

} // namespace pc
