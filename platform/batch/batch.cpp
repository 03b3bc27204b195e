// The batch front end (see batch.h): a FrontEnd whose streams are file descriptors and whose
// screen, keyboard and mouse do not exist.
#include "platform/batch/batch.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/host_io.h"
#include "platform/pc/machine.h"

namespace pc {

namespace {

constexpr int fault_status = 255;
// A busy batch program looks at the clock once in this many requests: it has no input to miss.
constexpr int requests_between_looks = 256;

// The program asked for something a batch run does not have; it ends the run as a fault.
struct NotInBatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class BatchFrontEnd final : public FrontEnd {
  public:
    explicit BatchFrontEnd(BatchStreams streams) : streams_(streams) {}

    int64_t now_ns() override { return monotonic_ns(); }
    int requests_per_service() const override { return requests_between_looks; }
    void start_screen(Machine&) override {
        throw NotInBatch("the program used the screen, the keyboard or the mouse, which a batch "
                         "run does not have");
    }
    void poll_input(Machine&) override {}
    // Only the clock can wake a batch program; one that waits for anything else would wait for
    // ever.
    void sleep(Machine& m, const WaitSet& wait) override {
        if (wait.deadline_ns == WaitSet::never)
            throw NotInBatch("the program waited for input that a batch run never gives");
        const int64_t left_ns = wait.deadline_ns - m.now_ns();
        if (left_ns <= 0) return;
        timespec span{time_t(left_ns / 1'000'000'000), long(left_ns % 1'000'000'000)};
        nanosleep(&span, nullptr);
    }
    void bell() override {}
    void write_real(int handle, const void* bytes, size_t count) override {
        const bool is_out = handle != 2;
        const int error = write_all(is_out ? streams_.out_fd : streams_.err_fd, bytes, count);
        if (is_out && error != 0 && out_error_ == 0) out_error_ = error;
    }
    int read_real_stdin() override {
        unsigned char byte = 0;
        for (;;) {
            const ssize_t n = ::read(streams_.in_fd, &byte, 1);
            if (n == 1) return byte;
            if (n < 0 && errno == EINTR) continue;
            return -1;
        }
    }

    // The errno of the first failed write to standard output, or 0.
    int out_error() const { return out_error_; }
    void tell(const std::string& text) { write_all(streams_.err_fd, text.data(), text.size()); }

  private:
    BatchStreams streams_;
    int out_error_ = 0;
};

} // namespace

int run_batch(const char* program_name, const std::function<void()>& program,
              BatchStreams streams) {
    BatchFrontEnd front(streams);
    const std::string name = std::string(program_name) + ": ";
    int status = 0;
    try {
        Machine machine(front);
        try {
            program();
        } catch (const ProgramExit& exit) {
            status = exit.status;
        }
    } catch (const std::exception& e) {
        front.tell(name + e.what() + "\n");
        return fault_status;
    } catch (...) {
        front.tell(name + "an unexpected error ended the program\n");
        return fault_status;
    }
    if (status == 0 && front.out_error() != 0) {
        front.tell(name + "could not write standard output: " + std::strerror(front.out_error()) +
                   "\n");
        return fault_status;
    }
    return status;
}

} // namespace pc
