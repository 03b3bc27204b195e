// The program's command line, any arguments (the input's NUL bytes separate them), parsed on the
// headless PC in its scratch folder (INITMAP writes its template there). Besides the sanitizers'
// checks: the parser either ends the program, with its usage text (status 1, also for a comma)
// or a fatal message (status 255), or leaves settings that hold together: a speed of the table
// with its code, a COM port 1 to 4, a parity and a word length it knows, names that fit their
// fields, references into the arguments or to the defaults; and every argument upper-cased.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/settings.h"
#include "fuzz/support/check.h"
#include "fuzz/support/fresh_pc.h"
#include "platform/headless/headless.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"

namespace {

constexpr size_t max_args = 64;
constexpr uint16_t speeds_hundreds[] = {3, 6, 12, 24, 48, 96, 192, 384};

std::unique_ptr<pc::Headless> harness;
// The arguments of an input, args[0] the program's name; their room is kept from input to input.
std::vector<std::string> args;
size_t arg_count = 0;
std::vector<char*> argv;

bool terminated_within(const char* field, size_t size) {
    return memchr(field, '\0', size) != nullptr;
}

bool one_of(const char* value, const char* fallback) {
    if (std::strcmp(value, fallback) == 0) return true;
    for (size_t i = 0; i < arg_count; ++i) {
        if (value == args[i].c_str()) return true;
    }
    return false;
}

void add_argument(const char* bytes, size_t size) {
    if (arg_count == args.size()) args.emplace_back();
    args[arg_count++].assign(bytes, size);
}

void check_settings() {
    bool known_speed = false;
    for (size_t i = 0; i < sizeof speeds_hundreds / sizeof speeds_hundreds[0]; ++i) {
        if (settings.baud / 100 == speeds_hundreds[i]) {
            known_speed = true;
            FUZZ_CHECK(settings.baud_code == int16_t(i + 2), "the speed's code");
        }
    }
    FUZZ_CHECK(known_speed, "an accepted speed is in the table");
    FUZZ_CHECK(settings.com_port >= 1 && settings.com_port <= 4, "COM1 to COM4");
    FUZZ_CHECK(settings.parity >= 1 && settings.parity <= 3, "odd, none or even");
    FUZZ_CHECK(settings.data_bits == 2 || settings.data_bits == 3, "7 or 8 bits");
    FUZZ_CHECK(terminated_within(settings.map_file_name, sizeof settings.map_file_name), "map");
    FUZZ_CHECK(terminated_within(settings.phone_number, sizeof settings.phone_number), "number");
    FUZZ_CHECK(one_of(settings.save_file_name, "zn.sav"), "the save name is an argument");
    FUZZ_CHECK(one_of(settings.line, "MODEM"), "the line is an argument");
    FUZZ_CHECK(std::strcmp(settings.save_mode, "wb") == 0 ||
                   std::strcmp(settings.save_mode, "ab") == 0,
               "write or append");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness = fuzz::make_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::Headless& h = *harness;
    const fuzz::FreshAtTheEnd fresh(h);
    h.machine().io().set_logging(false);

    arg_count = 0;
    add_argument("navigor", 7);
    const char* input = reinterpret_cast<const char*>(data);
    for (size_t at = 0; at <= size && arg_count <= max_args;) {
        const void* nul = at < size ? memchr(input + at, '\0', size - at) : nullptr;
        const size_t end = nul ? size_t(static_cast<const char*>(nul) - input) : size;
        add_argument(input + at, end - at);
        at = end + 1;
    }
    if (size == 0) --arg_count;
    argv.clear();
    for (size_t i = 0; i < arg_count; ++i) argv.push_back(args[i].data());
    argv.push_back(nullptr);

    const pc::RunResult result = h.run([&] { parse_command_line(int(arg_count), argv.data()); });
    if (result.exited) {
        FUZZ_CHECK(result.status == 1 || result.status == 255, "usage or a fatal error");
        if (result.status == 255) FUZZ_CHECK(h.err().rfind("\nABORT:- ", 0) == 0, "said why");
        if (result.status == 1) FUZZ_CHECK(!h.out().empty(), "usage, or spaces only");
        return 0;
    }
    FUZZ_CHECK(!result.exhausted, "the parser never waits");
    check_settings();
    for (size_t i = 1; i < arg_count; ++i) {
        for (const char ch : args[i]) FUZZ_CHECK(!(ch >= 'a' && ch <= 'z'), "upper-cased");
    }
    return 0;
}
