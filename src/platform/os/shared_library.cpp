// platform/os/shared_library.cpp
#include "platform/os/shared_library.h"

#include <dlfcn.h>

TSharedLibrary::TSharedLibrary(const char* name) {
  Handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (Handle_ != nullptr) return;
  const char* why = dlerror();
  Missing_ = "cannot load " + std::string(name) + " (" + std::string(why ? why : "unknown error") + ")";
}

void* TSharedLibrary::Symbol(const char* name) {
  if (Handle_ == nullptr) return nullptr;
  void* symbol = dlsym(Handle_, name);
  if (symbol == nullptr && Missing_.empty()) Missing_ = "the library lacks " + std::string(name);
  return symbol;
}
