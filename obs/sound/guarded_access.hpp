#pragma once

#include <cstddef>

namespace tolvaren::sound {

struct AccessSlot;

// One stretch of reads and writes through a shared mapping whose object another program may
// shrink at any moment, which makes the next touch of a page past its end raise SIGBUS.
//
// While the access is open, a SIGBUS that the opening thread raises inside [base, base + length)
// maps private zero pages over the whole range: the faulting read completes as zeros, later ones
// read zeros too, and the access is marked failed. The range then no longer shows the object, so
// its owner unmaps it. Every other SIGBUS (another address, another thread, or one sent by a
// process) goes to the handler that was installed before, or takes the default action.
//
// The handler is installed at the first access and stays for the life of the process. 64 accesses
// can be open at once across all threads; an access beyond them is not held.
class GuardedAccess {
 public:
  GuardedAccess(std::byte* base, std::size_t length);
  GuardedAccess(const GuardedAccess&) = delete;
  GuardedAccess& operator=(const GuardedAccess&) = delete;
  ~GuardedAccess();

  // Whether the range may be touched now: false while every slot is taken, or after a fault.
  bool usable() const;
  // Whether a fault was caught: the range holds zero pages instead of the object.
  bool failed() const;

 private:
  AccessSlot* slot_;
};

}  // namespace tolvaren::sound
