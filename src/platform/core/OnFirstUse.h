#pragma once

#include <dlfcn.h>

namespace platform {

// A library that only some runs need, opened with dlopen when first needed
// instead of linked: a linked one is loaded and relocated at every start,
// before the tray icon can show. The library stays loaded (one that started
// threads or registered types cannot safely go).
class LibraryOnFirstUse {
 public:
  explicit LibraryOnFirstUse(const char* soname) : lib_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

  // Sets fn to the library's function of that name (null when it is missing).
  template <class Fn>
  LibraryOnFirstUse& Get(Fn*& fn, const char* name) {
    fn = lib_ ? reinterpret_cast<Fn*>(::dlsym(lib_, name)) : nullptr;
    complete_ = complete_ && fn != nullptr;
    return *this;
  }

  // The library was found and had every function asked for.
  bool Complete() const { return lib_ && complete_; }

 private:
  void* lib_;
  bool complete_ = true;
};

}  // namespace platform
