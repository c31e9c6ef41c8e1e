/*
 * Implements the one-shot Responder, a wrapper that turns exceptions from a command body into a
 * logged rejection, and CommandCall's typed argument readers, which share one lookup and one
 * wrong-type message.
 */
#include "shell/command.hpp"

#include <exception>
#include <string>

#include "common/log.hpp"

namespace veyla::shell {

Responder::~Responder() {
  // A Responder destroyed without having answered delivers a rejection, so an unanswered call is
  // still rejected.
  if (!answered_) deliver_(std::unexpected("the command ended without an answer"));
}

void Responder::answer(Answer answer) {
  // exchange sets the flag and returns its old value in one atomic step, so among racing answers
  // only the first reaches deliver_.
  if (answered_.exchange(true)) return;
  deliver_(std::move(answer));
}

void reject_if_thrown(std::string_view name, Responder& responder,
                      const std::function<void()>& body) {
  std::string why;
  try {
    body();
    return;
  } catch (const std::exception& error) {
    // Only std::exception carries a message; anything else thrown leaves why empty, giving just
    // "command x failed".
    why = std::string(": ") + error.what();
  } catch (...) {
  }
  const std::string failure = "command " + std::string(name) + " failed" + why;
  log::line("", failure);
  // If the body had answered already, the Responder drops this rejection, but the failure is still
  // logged.
  responder.reject(failure);
}

namespace {

std::expected<nlohmann::json, std::string> member(const CommandCall& call, std::string_view key) {
  // A payload that is not an object has no members, so every key reads as missing.
  if (call.payload.is_object()) {
    auto found = call.payload.find(key);
    if (found != call.payload.end()) return *found;
  }
  return std::unexpected("command " + call.name + " is missing its required argument `" +
                         std::string(key) + "`");
}

std::string wrong_type(const CommandCall& call, std::string_view key, std::string_view type) {
  return "command " + call.name + ": argument `" + std::string(key) + "` must be " +
         std::string(type);
}

}  // namespace

std::expected<bool, std::string> CommandCall::bool_arg(std::string_view key) const {
  auto value = member(*this, key);
  if (!value) return std::unexpected(value.error());
  if (!value->is_boolean()) return std::unexpected(wrong_type(*this, key, "a boolean"));
  return value->get<bool>();
}

std::expected<std::string, std::string> CommandCall::string_arg(std::string_view key) const {
  auto value = member(*this, key);
  if (!value) return std::unexpected(value.error());
  if (!value->is_string()) return std::unexpected(wrong_type(*this, key, "a string"));
  return value->get<std::string>();
}

std::expected<nlohmann::json, std::string> CommandCall::any_arg(std::string_view key) const {
  return member(*this, key);
}

std::optional<nlohmann::json> CommandCall::optional_arg(std::string_view key) const {
  auto value = member(*this, key);
  // An explicit null reads the same as a missing key.
  if (!value || value->is_null()) return std::nullopt;
  return *value;
}

}  // namespace veyla::shell
