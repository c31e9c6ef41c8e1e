#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>

namespace veyla::shell {

class App;

// The running application for threads that may outlive it (one-off threads nobody joins). Each
// use runs while the application is still there; once the application has let go of its
// handles, uses are skipped. Copies share one lifeline.
class AppHandle {
 public:
  explicit AppHandle(App& app);

  // Runs `use` with the application unless it has ended; false when skipped. Keep uses short:
  // the application's end waits for those in progress.
  bool with(const std::function<void(App&)>& use) const;

  // The application is ending: waits for uses in progress and skips every later one.
  void release() const;

 private:
  struct Lifeline {
    explicit Lifeline(App& running) : app(&running) {}
    std::shared_mutex mutex;
    App* app;
  };
  std::shared_ptr<Lifeline> lifeline_;
};

}  // namespace veyla::shell
