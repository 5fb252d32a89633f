#pragma once
// Runs work on a thread with a small stack and waits for it. Recursion whose
// depth the input chooses then crashes the test instead of passing by luck on
// the main thread's large stack. Nothing else runs meanwhile, so the
// single-threaded toolkit may be used from inside.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

inline void RunOnSmallStack(const std::function<void()>& work, std::size_t stackBytes = 512 << 10) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  const int error =
      pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (error != 0) throw std::runtime_error("cannot start a thread");
  pthread_join(thread, nullptr);
}
