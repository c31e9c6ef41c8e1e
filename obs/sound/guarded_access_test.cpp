#include "sound/guarded_access.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <thread>

#include "testing/case_name.hpp"

namespace tolvaren::sound {
namespace {

// A two-page shared mapping whose object is cut to nothing: any touch of it raises SIGBUS.
class CutMapping {
 public:
  static constexpr std::size_t kBytes = 8192;

  CutMapping() {
    const int fd = memfd_create("cut-mapping", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kBytes) != 0) throw std::runtime_error("couldn't size a memfd");
    void* view = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const bool cut = ftruncate(fd, 0) == 0;
    close(fd);
    if (view == MAP_FAILED || !cut) throw std::runtime_error("couldn't map and cut a memfd");
    base_ = static_cast<std::byte*>(view);
  }
  CutMapping(const CutMapping&) = delete;
  CutMapping& operator=(const CutMapping&) = delete;
  ~CutMapping() { munmap(base_, kBytes); }

  std::byte* base() const { return base_; }
  std::byte* last_byte() const { return base_ + kBytes - 1; }

 private:
  std::byte* base_;
};

std::byte touch(const std::byte* address) {
  return *static_cast<const volatile std::byte*>(address);
}

TEST(GuardedAccess, FaultInsideTheRangeReadsZerosAndFailsTheAccess) {
  const CutMapping ring;
  const GuardedAccess access(ring.base(), CutMapping::kBytes);
  ASSERT_TRUE(access.usable());
  EXPECT_EQ(touch(ring.last_byte()), std::byte{0});
  EXPECT_TRUE(access.failed());
  EXPECT_FALSE(access.usable());
  EXPECT_EQ(touch(ring.base()), std::byte{0}) << "the whole range now reads zeros";
}

TEST(GuardedAccess, AccessWithoutAFaultStaysUsable) {
  std::array<std::byte, 16> plain{};
  plain[3] = std::byte{7};
  const GuardedAccess access(plain.data(), plain.size());
  EXPECT_EQ(touch(&plain[3]), std::byte{7});
  EXPECT_FALSE(access.failed());
  EXPECT_TRUE(access.usable());
}

TEST(GuardedAccess, EachAccessOnARingIsGuardedAfresh) {
  const CutMapping first;
  const CutMapping second;
  {
    const GuardedAccess access(first.base(), CutMapping::kBytes);
    touch(first.base());
    EXPECT_TRUE(access.failed());
  }
  const GuardedAccess access(second.base(), CutMapping::kBytes);
  EXPECT_FALSE(access.failed()) << "the slot of the failed access starts clean";
  touch(second.base());
  EXPECT_TRUE(access.failed());
}

// The handler that was installed before the guard, told apart by its exit code.
constexpr int kPreviousHandlerRan = 42;
constexpr int kPreviousHandlerSawAnotherAddress = 43;
std::atomic<void*> expected_address{nullptr};

void previous_siginfo_handler(int /*signal*/, siginfo_t* info, void* /*context*/) {
  _exit(info->si_addr == expected_address.load() ? kPreviousHandlerRan
                                                 : kPreviousHandlerSawAnotherAddress);
}
void previous_plain_handler(int /*signal*/) { _exit(kPreviousHandlerRan); }

enum class Previous { kSiginfoHandler, kPlainHandler, kDefault };
enum class Fault { kOutsideAnyRing, kInARingAnotherThreadReads, kSentByTheProcess };

void install_previous(Previous previous) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (previous == Previous::kSiginfoHandler) {
    action.sa_sigaction = previous_siginfo_handler;
    action.sa_flags = SA_SIGINFO;
  } else {
    action.sa_handler = previous == Previous::kPlainHandler ? previous_plain_handler : SIG_DFL;
  }
  sigaction(SIGBUS, &action, nullptr);
}

// Raises a SIGBUS that is not the guard's to take, while an access on a ring is open.
void raise_foreign_sigbus(Fault fault) {
  const CutMapping ring;
  const CutMapping elsewhere;
  if (fault == Fault::kInARingAnotherThreadReads) {
    std::promise<void> opened;
    std::thread([&] {
      const GuardedAccess access(ring.base(), CutMapping::kBytes);
      opened.set_value();
      while (true) pause();  // holds the access until the process ends
    }).detach();
    opened.get_future().wait();
    expected_address = ring.base();
    touch(ring.base());
    return;
  }
  const GuardedAccess access(ring.base(), CutMapping::kBytes);
  if (fault == Fault::kSentByTheProcess) {
    raise(SIGBUS);
    return;
  }
  expected_address = elsewhere.base();
  touch(elsewhere.base());
}

struct ForeignCase {
  const char* name;
  Previous previous;
  Fault fault;
};

class ForeignSigbus : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignSigbus, ReachesTheHandlerInstalledBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the guard is installed afresh in the child
  const ForeignCase& foreign = GetParam();
  const auto fault_under_the_guard = [&] {
    prctl(PR_SET_DUMPABLE, 0);  // no core file from the deaths expected here
    install_previous(foreign.previous);
    raise_foreign_sigbus(foreign.fault);
    _exit(0);  // the signal went nowhere
  };
  if (foreign.previous == Previous::kDefault) {
    EXPECT_EXIT(fault_under_the_guard(), ::testing::KilledBySignal(SIGBUS), "");
  } else {
    EXPECT_EXIT(fault_under_the_guard(), ::testing::ExitedWithCode(kPreviousHandlerRan), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ForeignSigbus,
    ::testing::Values(
        ForeignCase{"outside_any_ring", Previous::kSiginfoHandler, Fault::kOutsideAnyRing},
        ForeignCase{"in_a_ring_another_thread_reads", Previous::kSiginfoHandler,
                    Fault::kInARingAnotherThreadReads},
        ForeignCase{"sent_by_the_process", Previous::kPlainHandler, Fault::kSentByTheProcess},
        ForeignCase{"outside_any_ring_by_default", Previous::kDefault, Fault::kOutsideAnyRing},
        ForeignCase{"in_a_ring_another_thread_reads_by_default", Previous::kDefault,
                    Fault::kInARingAnotherThreadReads},
        ForeignCase{"sent_by_the_process_by_default", Previous::kDefault,
                    Fault::kSentByTheProcess}),
    obs_testing::CaseName());

}  // namespace
}  // namespace tolvaren::sound
