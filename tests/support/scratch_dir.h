// A fresh folder under the system's temporary folder for a test's or a bench's files, removed
// with everything in it when it goes out of scope, however the test ends. A folder that cannot be
// made fails the test.
#pragma once

#include <string>
#include <vector>

namespace test_support {

class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix = "navigor-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names in it (no "." or "..").
    std::vector<std::string> names() const;

  private:
    std::string path_;
};

} // namespace test_support
