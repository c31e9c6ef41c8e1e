/*
 * Runs a callable on a new POSIX thread with a chosen stack size and blocks until it ends, so to
 * the caller the body runs as a synchronous call.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include "platform/os_error.hpp"

namespace veyla::platform {

namespace {

// Adapts the caller's std::function to the plain signature pthread_create needs.
void* run_body(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::function<void()> body) {
  // Destroys the attributes on every return path, but only when their init succeeded.
  struct Attributes {
    pthread_attr_t value;
    int error = pthread_attr_init(&value);
    ~Attributes() {
      if (error == 0) pthread_attr_destroy(&value);
    }
  } attributes;
  if (attributes.error) return std::unexpected(os_error_text(attributes.error));
  if (int error = pthread_attr_setstacksize(&attributes.value, stack_bytes)) {
    return std::unexpected(os_error_text(error));
  }
  pthread_t thread;
  // Handing over the address of the local `body` works because the join below waits before `body`
  // goes out of scope.
  if (int error = pthread_create(&thread, &attributes.value, run_body, &body)) {
    return std::unexpected(os_error_text(error));
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace veyla::platform
