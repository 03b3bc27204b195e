// The built-in Hayes modem as the PC's UART sees it: AT command lines typed in any way, dials,
// the escape with its guard times, DTR, and a far end that talks, hangs up, refuses or stops
// reading for a while, all on a clock the input moves. The dialler is the stand-in of
// fuzz/stubs/far_end.h: no socket, no name is ever resolved. Besides the sanitizers' checks: a
// dial's result comes no sooner than two seconds after its CR; carrier is up only while a call is;
// and on a call whose far end never sent an IAC (raw TCP) everything the PC typed online reaches
// the far end unchanged, the escape's '+' characters included.
//
// The input is a list of steps: a step byte, then its operand (a length and bytes, or a count).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/stubs/far_end.h"
#include "fuzz/support/check.h"
#include "fuzz/support/harness_code.h"
#include "platform/lines/hayes_modem.h"

namespace {

// The modem itself, as HayesModem holds it: the harness calls it directly, past HayesModem's
// one-line Line functions, so no call of the harness pays the type check of a polymorphic object.
using pc::ModemCore;
using Mode = ModemCore::Mode;

constexpr int64_t ms = 1'000'000;
constexpr unsigned rates_bps[] = {300, 1200, 2400, 9600, 19200, 38400, 57600, 115200};

class Bench {
  public:
    HARNESS_CODE explicit Bench(const uint8_t* data, size_t size, std::string& typed_online)
        : data_(data), size_(size), typed_online_(typed_online) {
        typed_online_.clear();
    }

    HARNESS_CALLS void run() {
        fuzz::far_end().reset();
        while (at_ < size_) step(data_[at_++]);
        pass(0);
    }

  private:
    HARNESS_CODE int operand() { return at_ < size_ ? data_[at_++] : 0; }

    HARNESS_CALLS void step(uint8_t op) {
        fuzz::FarEnd& far = fuzz::far_end();
        switch (op % 7) {
        case 0: { // the PC types, a byte a millisecond
            const int n = operand() % 32 + 1;
            for (int i = 0; i < n && at_ < size_; ++i) type(data_[at_++]);
            break;
        }
        case 1: { // the far end says something
            const size_t n = std::min(size_t(operand() % 64 + 1), size_ - at_);
            far.says.append(reinterpret_cast<const char*>(data_ + at_), n);
            at_ += n;
            break;
        }
        case 2: pass(int64_t(operand()) * 20 * ms); break;
        case 3: far.hung_up = true; break;
        case 4: far.refuse = !far.refuse; break;
        case 6: far.reading = !far.reading; break;
        case 5: {
            const int what = operand();
            if (what & 1) {
                modem_.set_modem_control(false, true);
                pass(ms);
                modem_.set_modem_control(true, true);
            } else {
                pc::LineFormat format;
                format.baud = rates_bps[(what >> 1) % (sizeof rates_bps / sizeof rates_bps[0])];
                modem_.set_format(format);
            }
            break;
        }
        }
        pass(0);
        check_raw_call();
    }

    HARNESS_CALLS void type(uint8_t byte) {
        if (!modem_.ready_to_send()) {
            pass(ms);
            if (!modem_.ready_to_send()) return;
        }
        const bool online = modem_.mode() == Mode::online;
        modem_.send(byte);
        if (online) typed_online_.push_back(char(byte));
        observe();
        pass(ms);
    }

    // Time passes; the modem looks at its line; the PC takes what it gave. (The UART's
    // take_next() comes to receive() for every byte: the modem hands over no blocks.)
    HARNESS_CALLS void pass(int64_t ns) {
        now_ += ns;
        modem_.service(now_);
        while (modem_.receive() >= 0) {
        }
        observe();
    }

    HARNESS_CALLS void observe() {
        const Mode mode = modem_.mode();
        if (mode == Mode::dialling && last_mode_ != Mode::dialling) {
            dialled_at_ = now_;
            typed_online_.clear();
        }
        if (last_mode_ == Mode::dialling && mode == Mode::online) {
            FUZZ_CHECK(now_ - dialled_at_ >= ModemCore::min_dial_ns,
                       "CONNECT no sooner than two seconds after the dial");
        }
        last_mode_ = mode;
        const bool carrier = (modem_.modem_status_inputs() & 0x80) != 0;
        const bool in_call = mode == Mode::online || mode == Mode::online_command;
        FUZZ_CHECK(!carrier || in_call, "carrier only while a call is up");
    }

    // Once a step: what the far end of a raw call has, taken or waiting, is what the PC typed.
    HARNESS_CALLS void check_raw_call() const {
        const fuzz::FarEnd& far = fuzz::far_end();
        const Mode mode = modem_.mode();
        if (mode != Mode::online && mode != Mode::online_command) return;
        if (!far.connected || far.says.find('\xff') != std::string::npos) return;
        const size_t taken = far.heard.size();
        FUZZ_CHECK(taken + far.waiting.size() == typed_online_.size() &&
                       typed_online_.compare(0, taken, far.heard) == 0 &&
                       typed_online_.compare(taken, std::string::npos, far.waiting) == 0,
                   "a raw call passes what the PC typed");
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    int64_t now_ = 1000 * ms;
    ModemCore modem_{[this]() HARNESS_CODE { return now_; }};
    Mode last_mode_ = Mode::command;
    int64_t dialled_at_ = 0;
    std::string& typed_online_; // its room kept from input to input
};

} // namespace

extern "C" HARNESS_CODE int LLVMFuzzerInitialize(int*, char***) {
    fuzz::far_end().reset();
    return 0;
}

extern "C" HARNESS_CALLS int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string typed_online;
    Bench bench(data, size, typed_online);
    bench.run();
    return 0;
}
