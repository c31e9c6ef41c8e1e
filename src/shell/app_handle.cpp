/*
 * Guards the application pointer with a shared mutex: uses take it shared and may run together,
 * while release takes it exclusively and clears the pointer.
 */
#include "shell/app_handle.hpp"

#include <mutex>

namespace veyla::shell {

AppHandle::AppHandle(App& app) : lifeline_(std::make_shared<Lifeline>(app)) {}

bool AppHandle::with(const std::function<void(App&)>& use) const {
  std::shared_lock lock(lifeline_->mutex);
  if (!lifeline_->app) return false;
  use(*lifeline_->app);
  return true;
}

void AppHandle::release() const {
  std::unique_lock lock(lifeline_->mutex);
  lifeline_->app = nullptr;
}

}  // namespace veyla::shell
