#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace veyla::shell {

// Answers one page call exactly once; later answers are ignored. A call let go of unanswered is
// rejected then, so no page waits forever for a command that lost its call.
class Responder {
 public:
  using Answer = std::expected<nlohmann::json, std::string>;
  explicit Responder(std::function<void(Answer)> deliver) : deliver_(std::move(deliver)) {}
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(nlohmann::json value) { answer(std::move(value)); }
  void reject(std::string error) { answer(std::unexpected(std::move(error))); }
  void answer(Answer answer);
  bool answered() const { return answered_.load(); }

 private:
  std::function<void(Answer)> deliver_;
  std::atomic<bool> answered_{false};
};

// One native command call from a page, after the access check.
struct CommandCall {
  std::string name;
  nlohmann::json payload = nlohmann::json::object();  // argument name -> value
  std::shared_ptr<Responder> responder;

  // The shell's own argument reading: a missing argument or one of the wrong JSON type is an
  // error naming the command and the key.
  std::expected<bool, std::string> bool_arg(std::string_view key) const;
  std::expected<std::string, std::string> string_arg(std::string_view key) const;
  std::expected<nlohmann::json, std::string> any_arg(std::string_view key) const;
  std::optional<nlohmann::json> optional_arg(std::string_view key) const;
};

// Runs the body of command `name`, which answers through `responder`. An exception it lets out is
// a fault of the program: it is logged and rejects the call, so the page still gets its answer.
void reject_if_thrown(std::string_view name, Responder& responder,
                      const std::function<void()>& body);

}  // namespace veyla::shell
