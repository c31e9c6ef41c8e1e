/*
 * Checks that a Responder delivers one answer and rejects when dropped unanswered, and that
 * reject_if_thrown logs and rejects for each way a body can end.
 */
#include "shell/command.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/log_capture.hpp"

namespace veyla::shell {
namespace {

using nlohmann::json;

// The answers a page would get for one call.
class Answers {
 public:
  // Each Responder made here appends to delivered, so this object must outlive them.
  std::shared_ptr<Responder> responder() {
    return std::make_shared<Responder>(
        [this](Responder::Answer answer) { delivered.push_back(std::move(answer)); });
  }
  std::vector<Responder::Answer> delivered;
};

TEST(Responder, DeliversOnlyTheFirstAnswer) {
  Answers answers;
  {
    auto responder = answers.responder();
    // Only this first answer is delivered; the reject and the second resolve are ignored, and
    // answered() stays true.
    responder->resolve(1);
    responder->reject("too late");
    responder->resolve(2);
    EXPECT_TRUE(responder->answered());
  }
  EXPECT_EQ(answers.delivered, std::vector<Responder::Answer>{json(1)});
}

TEST(Responder, ACallLetGoOfUnansweredIsRejected) {
  Answers answers;
  // Dropping the only shared_ptr destroys the Responder, and its destructor sends the rejection.
  answers.responder().reset();
  EXPECT_EQ(answers.delivered,
            std::vector<Responder::Answer>{std::unexpected("the command ended without an answer")});
}

TEST(RejectIfThrown, AnExceptionFromTheBodyRejectsTheCallOnceAndIsLogged) {
  struct Case {
    const char* name;
    std::function<void(Responder&)> body;
    Responder::Answer answer;
    std::vector<std::string> logged;
  };
  // In the last case the body answered before throwing, so the page keeps "done" while the
  // exception is still logged.
  const std::vector<Case> cases = {
      {"answers", [](Responder& r) { r.resolve("done"); }, json("done"), {}},
      {"throws an exception",
       [](Responder&) { throw std::runtime_error("no disk"); },
       std::unexpected("command answers_late failed: no disk"),
       {"command answers_late failed: no disk"}},
      {"throws something else",
       [](Responder&) { throw 42; },
       std::unexpected("command answers_late failed"),
       {"command answers_late failed"}},
      {"answers and then throws",
       [](Responder& r) {
         r.resolve("done");
         throw std::runtime_error("after the answer");
       },
       json("done"),
       {"command answers_late failed: after the answer"}},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    Answers answers;
    {
      auto responder = answers.responder();
      reject_if_thrown("answers_late", *responder, [&] { c.body(*responder); });
    }
    EXPECT_EQ(answers.delivered, std::vector<Responder::Answer>{c.answer}) << c.name;
    EXPECT_EQ(log.lines(), c.logged) << c.name;
  }
}

}  // namespace
}  // namespace veyla::shell
