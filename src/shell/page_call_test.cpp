/*
 * Drives serve_page_call through each way a call can end: refused by the access table, answered by
 * the handler, reported unknown, thrown, or left unanswered. Each case checks which handlers ran
 * and what answers reached the responder.
 */
#include "shell/page_call.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/support/test_app.hpp"

namespace veyla::shell {
namespace {

using nlohmann::json;

TEST(ServePageCall, TheCallerIsCheckedThenTheProgramAnswersOnceWhateverItsHandlerDoes) {
  AccessTable table;
  // Every test command is granted only to the window labelled main; not_granted is left out of the
  // table, so the access check refuses it.
  for (const char* name : {"answers", "throws", "unknown", "holds_on"}) {
    table.allowed[name] = {CommandGrant{.window_patterns = {"main"}}};
  }
  std::vector<std::string> ran;
  std::shared_ptr<Responder> held;
  const CommandHandler handler = [&](App&, CommandCall call) {
    ran.push_back(call.name);
    if (call.name == "answers") call.responder->resolve(call.payload);
    if (call.name == "throws") throw std::runtime_error("the disk is full");
    // holds_on keeps its responder and answers nothing, so its case expects no answer.
    if (call.name == "holds_on") held = call.responder;
    return call.name != "unknown";
  };
  struct Case {
    std::string name;
    std::string window;
    std::optional<Responder::Answer> answer;  // none: not answered yet
    std::vector<std::string> ran;
  };
  // For example, answers from media fails the access check, so nothing runs and the one answer is
  // the ACL rejection. The handler returns false for unknown, so serve_page_call rejects it as not
  // found.
  const std::vector<Case> cases = {
      {"answers", "main", json{{"n", 1}}, {"answers"}},
      {"answers", "media", std::unexpected("Command answers not allowed by ACL"), {}},
      {"not_granted", "main", std::unexpected("Command not_granted not allowed by ACL"), {}},
      {"unknown", "main", std::unexpected("command unknown not found"), {"unknown"}},
      {"throws", "main", std::unexpected("command throws failed: the disk is full"), {"throws"}},
      {"holds_on", "main", std::nullopt, {"holds_on"}},
  };
  auto app = testing::make_fake_app();
  for (const auto& c : cases) {
    ran.clear();
    std::vector<Responder::Answer> answers;
    auto responder = std::make_shared<Responder>(
        [&answers](Responder::Answer answer) { answers.push_back(std::move(answer)); });
    serve_page_call(*app, table, handler, {c.window, c.window, true, std::nullopt},
                    {c.name, json{{"n", 1}}, responder});
    // After this, held is the only other owner of the holds_on responder while the answers are
    // compared.
    responder.reset();
    EXPECT_EQ(ran, c.ran) << c.name << " from " << c.window;
    const auto expected =
        c.answer ? std::vector<Responder::Answer>{*c.answer} : std::vector<Responder::Answer>{};
    EXPECT_EQ(answers, expected) << c.name << " from " << c.window;
    held.reset();
  }
}

}  // namespace
}  // namespace veyla::shell
