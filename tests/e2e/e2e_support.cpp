/*
 * Small helpers the end-to-end tests share: whole-file reads and writes, splitting text into lines
 * or numbers, and the setup for a navigor pane. Files are handled as raw bytes, so crlf_lines can
 * judge the line ends that read_file returns.
 */
#include "tests/e2e/e2e_support.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace e2e {

bool file_exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// "a\r\nb\nc" gives a, b, c and false, because b ends in a bare LF. A last line without a line end
// is kept and does not count against the flag; empty text gives no lines and true.
std::vector<std::string> crlf_lines(const std::string& text, bool* all_crlf) {
    std::vector<std::string> lines;
    bool crlf = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::size_t end = lf;
        if (end > start && text[end - 1] == '\r') {
            --end;
        } else {
            crlf = false;
        }
        lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
    if (all_crlf != nullptr) *all_crlf = crlf;
    return lines;
}

std::string missing_tools() {
    if (!tmux_available()) return "tmux is not installed";
    return {};
}

PaneOptions navigor_pane(const ScratchDir& dir, const std::vector<std::string>& args) {
    PaneOptions options;
    options.command.push_back(NAVIGOR_PATH);
    options.command.insert(options.command.end(), args.begin(), args.end());
    options.working_dir = dir.path();
    // The program's own locale is UTF-8 whatever the environment says; say C to prove it.
    options.env = {{"LANG", "C"}, {"LC_ALL", ""}};
    return options;
}

std::vector<int> numbers_in(const std::string& text) {
    std::vector<int> numbers;
    // No increment in the loop header: the digit loop already leaves i just past the number. A
    // minus sign is skipped like other text, so "-5" gives 5.
    for (std::size_t i = 0; i < text.size();) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            ++i;
            continue;
        }
        int value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        numbers.push_back(value);
    }
    return numbers;
}

} // namespace e2e
