// The corpus replay: a plain main for a harness built without libFuzzer. Every file named on the
// command line, and every file in every folder named, goes through LLVMFuzzerTestOneInput once,
// in name order; a broken property aborts the program as it would abort the fuzzer. With
// NAVIGOR_REPLAY_TIMES set, each input's time is printed (to find the inputs a harness is slow on).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    // Made absolute first: a harness on the headless PC works in a scratch folder of its own.
    std::vector<fs::path> named;
    for (int i = 1; i < argc; ++i) named.push_back(fs::absolute(argv[i]));
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (const fs::path& path : named) {
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::directory_iterator(path))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.push_back(path);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    // A replay that ran nothing proves nothing: a missing corpus is a failure.
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    const bool times = std::getenv("NAVIGOR_REPLAY_TIMES") != nullptr;
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (times) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start);
            std::printf("%8lld us %6zu bytes %s\n", static_cast<long long>(us.count()),
                        bytes.size(), path.filename().c_str());
        }
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
