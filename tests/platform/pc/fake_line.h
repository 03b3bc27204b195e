// A line for the register-model tests: bytes queued by the test arrive, what the UART sends
// and programs is recorded, and the test decides when the line can take a byte.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/pc/line.h"

namespace serial_test {

struct FakeLine : pc::Line {
    std::deque<uint8_t> incoming;
    std::string sent;
    bool ready = true;
    std::vector<pc::LineFormat> formats;
    std::vector<std::pair<bool, bool>> controls; // (DTR, RTS) as given
    int takes = 0;

    void arrive(const std::string& bytes) {
        incoming.insert(incoming.end(), bytes.begin(), bytes.end());
    }

    int peek_received() override { return incoming.empty() ? -1 : incoming.front(); }
    void take_received() override {
        incoming.pop_front();
        ++takes;
    }
    bool ready_to_send() override { return ready; }
    void send(uint8_t byte) override { sent.push_back(char(byte)); }
    void set_format(const pc::LineFormat& f) override { formats.push_back(f); }
    void set_modem_control(bool dtr, bool rts) override { controls.emplace_back(dtr, rts); }
};

} // namespace serial_test
