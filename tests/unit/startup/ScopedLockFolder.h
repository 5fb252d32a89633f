#pragma once
#include <cstdlib>
#include <string>

// Points the single-copy locks of this process (and the processes it
// starts) at a folder of the test while it lives.
class ScopedLockFolder {
 public:
  explicit ScopedLockFolder(const std::string& runtimeDir) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
  }
  ~ScopedLockFolder() {
    if (hadOld_) {
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};
