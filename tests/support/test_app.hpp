#pragma once

#include <memory>

#include "tests/support/fake_shell.hpp"

namespace veyla::testing {

// A fake application with the program's real context and plug-ins registered as the program
// registers them, but no handlers: tests call what they test.
std::unique_ptr<FakeApp> make_fake_app(shell::AppBuilder builder = {});

// The program's own context, built once per test binary.
const shell::AppContext& program_context();

}  // namespace veyla::testing
