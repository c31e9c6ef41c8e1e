#pragma once

#include <expected>
#include <string>

namespace veyla::shell {

// The system's promise not to go to sleep on its own while the program asks for it. The display
// may still turn off, and a sleep the user asks for (lid, menu) still happens.
class KeepAwake {
 public:
  virtual ~KeepAwake() = default;

  // Asks the system to stay awake (true) or withdraws that request (false). Fails with the reason
  // when the system refused; asking again later is the caller's choice.
  virtual std::expected<void, std::string> set_awake(bool awake) = 0;
};

}  // namespace veyla::shell
