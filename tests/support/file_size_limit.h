// A full disk, as the tests make one: a limit on the size of the files this process writes, with
// SIGXFSZ ignored, so a write past the limit fails (EFBIG) instead of ending the process. The
// limit goes when the object does, however the test ends, or earlier with lift().
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace test_support {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        in_force_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool in_force() const { return in_force_; }
    // There is room again.
    void lift() {
        if (in_force_) setrlimit(RLIMIT_FSIZE, &saved_);
        in_force_ = false;
    }

  private:
    rlimit saved_{};
    bool in_force_ = false;
};

} // namespace test_support
