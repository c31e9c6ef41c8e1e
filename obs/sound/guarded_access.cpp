#include "sound/guarded_access.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace tolvaren::sound {

// The handler reads the slots without locks or thread-local storage, which may allocate when
// touched first from a signal handler. Only the owning thread's handler looks at a slot's range.
// Threads are told apart by pthread_self, which only reads the thread pointer: no system call,
// and nothing cached that a fork would leave stale.
struct AccessSlot {
  std::atomic<pthread_t> reader{0};  // the owning thread; 0 when free
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> failed{false};
};
// A signal handler may only touch atomics that never take a lock.
static_assert(std::atomic<pthread_t>::is_always_lock_free &&
              std::atomic<std::uintptr_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

namespace {

constexpr std::size_t kSlotCount = 64;
std::array<AccessSlot, kSlotCount> slots;

struct sigaction previous_action {};
std::once_flag handler_installed;

// Maps zero pages over the open access that the faulting thread holds around `address`.
bool recover(std::uintptr_t address) {
  const pthread_t self = pthread_self();
  for (auto& slot : slots) {
    if (slot.reader.load(std::memory_order_relaxed) != self) continue;
    const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
    const std::uintptr_t end = slot.end.load(std::memory_order_relaxed);
    if (address < begin || address >= end) continue;
    void* zeros = mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) return false;
    slot.failed.store(true, std::memory_order_relaxed);
    return true;
  }
  return false;
}

// Hands the signal on as if this handler had never been installed.
void pass_on(int signal, siginfo_t* info, void* context) {
  if ((previous_action.sa_flags & SA_SIGINFO) != 0) {
    previous_action.sa_sigaction(signal, info, context);
    return;
  }
  if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(signal);
    return;
  }
  const bool from_a_fault = info->si_code > 0;
  if (!from_a_fault && previous_action.sa_handler == SIG_IGN) return;
  // Back to the old disposition: a fault happens again when the handler returns, and a signal
  // sent by a process is raised again, both meeting the default action (or an ignored fault,
  // which the kernel turns into the default action).
  sigaction(SIGBUS, &previous_action, nullptr);
  if (!from_a_fault) raise(SIGBUS);
}

void on_sigbus(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // si_code above 0 comes from the kernel's fault path; processes can only send 0 and below.
  const bool recovered =
      info->si_code > 0 && recover(reinterpret_cast<std::uintptr_t>(info->si_addr));
  errno = saved_errno;
  if (!recovered) pass_on(signal, info, context);
}

void install_handler() {
  // The old action is read before ours is live, so the handler never sees it half written.
  sigaction(SIGBUS, nullptr, &previous_action);
  struct sigaction action {};
  action.sa_sigaction = on_sigbus;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

GuardedAccess::GuardedAccess(std::byte* base, std::size_t length) : slot_(nullptr) {
  std::call_once(handler_installed, install_handler);
  const pthread_t self = pthread_self();
  for (auto& slot : slots) {
    pthread_t free = 0;
    if (!slot.reader.compare_exchange_strong(free, self, std::memory_order_acquire)) continue;
    slot.failed.store(false, std::memory_order_relaxed);
    slot.begin.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_relaxed);
    slot.end.store(reinterpret_cast<std::uintptr_t>(base) + length, std::memory_order_relaxed);
    slot_ = &slot;
    break;
  }
  // The range is armed before the first touch of it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

GuardedAccess::~GuardedAccess() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (slot_ == nullptr) return;
  // Cleared before the slot is free, so the next owner's range is never overwritten.
  slot_->begin.store(0, std::memory_order_relaxed);
  slot_->end.store(0, std::memory_order_relaxed);
  slot_->reader.store(0, std::memory_order_release);
}

bool GuardedAccess::usable() const { return slot_ != nullptr && !failed(); }

bool GuardedAccess::failed() const {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return slot_ != nullptr && slot_->failed.load(std::memory_order_relaxed);
}

}  // namespace tolvaren::sound
