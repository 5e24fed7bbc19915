#pragma once

namespace platform {

// Where a service of the platform layer is reached: the real implementation,
// made on first use and kept to the end of the process (threads of its own may
// still use it while the program ends), unless a test has put another in its
// place.
template <class Interface, class Real>
class ServiceSlot {
 public:
  Interface& Get() {
    if (current_) return *current_;
    if (!real_) real_ = new Real;
    return *real_;
  }
  // nullptr puts the real implementation back.
  void Set(Interface* replacement) { current_ = replacement; }

 private:
  Interface* current_ = nullptr;
  Real* real_ = nullptr;
};

}  // namespace platform
