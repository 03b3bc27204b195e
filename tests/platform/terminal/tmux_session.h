// A private tmux server with one pane of fixed size, for end-to-end tests of the terminal front
// end: commands to it, the pane's screen, and waiting (bounded) until the screen shows something.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tmux_test {

// Runs a program with arguments (no shell), returns its standard output; status gets its exit.
inline std::string run(const std::vector<std::string>& argv, int* status = nullptr) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return ""; // a daemon the program starts must not keep it
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int wstatus = 0;
    if (spawned == 0) waitpid(pid, &wstatus, 0);
    if (status) *status = spawned == 0 && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return text;
}

class Session {
  public:
    using Command = std::vector<std::string>;

    // Starts the server, runs the setup commands, then a detached session running command in a
    // pane of cols x rows.
    Session(const std::string& command, int cols, int rows, const std::vector<Command>& setup = {})
        : socket_("navigor-terminal-" + std::to_string(getpid())) {
        Command argv = {"start-server",
                        ";",
                        "set",
                        "-g",
                        "default-terminal",
                        "tmux-256color",
                        ";",
                        "set",
                        "-g",
                        "remain-on-exit",
                        "on"};
        for (const Command& c : setup) {
            argv.push_back(";");
            argv.insert(argv.end(), c.begin(), c.end());
        }
        const Command session = {
            ";",  "new-session",        "-d",   "-s", "t", "-x", std::to_string(cols),
            "-y", std::to_string(rows), command};
        argv.insert(argv.end(), session.begin(), session.end());
        tmux(argv, &start_status_);
        socket_path_ = format("#{socket_path}");
    }

    // The server leaves its socket behind when killed.
    ~Session() {
        tmux({"kill-server"});
        if (!socket_path_.empty()) unlink(socket_path_.c_str());
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool started() const { return start_status_ == 0; }

    std::string tmux(std::vector<std::string> args, int* status = nullptr) const {
        args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
        return run(args, status);
    }

    // Keys as tmux names them (send-keys), or literal text (send-keys -l).
    void keys(const std::vector<std::string>& names) const {
        std::vector<std::string> args = {"send-keys", "-t", "t"};
        args.insert(args.end(), names.begin(), names.end());
        tmux(args);
    }
    void literal(const std::string& text) const { tmux({"send-keys", "-t", "t", "-l", text}); }

    // The pane's rows; with escapes, its colours and attributes as SGR sequences; with history,
    // the rows that scrolled off its top first.
    std::vector<std::string> screen(bool escapes = false, bool history = false) const {
        std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
        if (escapes) args.push_back("-e");
        if (history) args.insert(args.end(), {"-S", "-"});
        std::vector<std::string> rows;
        std::string row;
        for (char ch : tmux(args)) {
            if (ch == '\n') {
                rows.push_back(row);
                row.clear();
            } else {
                row.push_back(ch);
            }
        }
        return rows;
    }
    std::string row(int n) const {
        const std::vector<std::string> rows = screen();
        return n < int(rows.size()) ? rows[size_t(n)] : "";
    }
    std::string format(const std::string& f) const {
        std::string text = tmux({"display-message", "-p", "-t", "t", f});
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Polls until ready() holds, for at most timeout; false when it never did.
    static bool wait_for(const std::function<bool()>& ready,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool wait_for_row(int n, const std::string& text) const {
        return wait_for([&] { return row(n) == text; });
    }

  private:
    std::string socket_;
    std::string socket_path_;
    int start_status_ = -1;
};

} // namespace tmux_test
