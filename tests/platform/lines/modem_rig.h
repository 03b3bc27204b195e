// The built-in modem on a test bench: a clock the test sets, the PC's side as bytes typed and
// bytes taken, and the shared loopback listener (tests/support) for the far end. Every wait is
// bounded.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/lines/hayes_modem.h"
#include "tests/support/loopback_listener.h"

namespace serial_test {

constexpr int64_t ms = 1'000'000;
constexpr int wait_limit_ms = 5000; // far beyond what loopback needs, so a broken path fails

struct ModemRig {
    int64_t now = 1'000 * ms;
    pc::HayesModem modem{[this] { return now; }};

    void type(const std::string& text) {
        for (char c : text) modem.send(uint8_t(c));
    }
    // Type with a pause between the characters (as a program that sends slowly).
    void type_slowly(const std::string& text, int64_t gap_ns) {
        for (char c : text) {
            now += gap_ns;
            modem.service(now);
            modem.send(uint8_t(c));
        }
    }
    std::string take() {
        std::string out;
        for (int b; (b = modem.peek_received()) >= 0; modem.take_received()) out += char(b);
        return out;
    }
    void advance(int64_t ns) {
        now += ns;
        modem.service(now);
    }
    // Services the modem in real time until done() or the limit; the clock does not move.
    bool pump_until(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
        while (std::chrono::steady_clock::now() < end) {
            modem.service(now);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Services the modem for a moment of real time, enough for loopback TCP to have moved.
    void settle() {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < end) {
            modem.service(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Collects what the modem gives until it ends with tail (or the limit).
    std::string take_until(const std::string& tail) {
        std::string got;
        pump_until([&] {
            got += take();
            return got.size() >= tail.size() &&
                   got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
        });
        return got;
    }
};

using test_support::LoopbackListener;
using test_support::refused_port;

} // namespace serial_test
