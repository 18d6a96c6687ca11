// platform/os/shared_library.h: a library loaded at run time, for the parts of the program
// that only some runs need (the sound device, a sound server, MIDI from other programs), so
// that the tools and a program without them never map those libraries.
//
// A library that is loaded stays loaded for the process: its threads and atexit handlers may
// still run after the last object that used it is gone.
#pragma once

#include <string>

class TSharedLibrary {
 public:
  // Loads `name` (a soname such as "libjack.so.0"); Loaded() says whether it could be, and
  // Missing() why not.
  explicit TSharedLibrary(const char* name);
  bool Loaded() const { return Handle_ != nullptr; }
  const std::string& Missing() const { return Missing_; }

  // Points `function` at the library's symbol `name`; false (and Missing() says which) when
  // the library lacks it or was not loaded.
  template <class F>
  bool Take(const char* name, F& function) {
    function = reinterpret_cast<F>(Symbol(name));
    return function != nullptr;
  }

 private:
  void* Symbol(const char* name);

  void* Handle_ = nullptr;
  std::string Missing_;
};
