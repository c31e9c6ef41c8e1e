#pragma once

#include <memory>
#include <string>

#include "config/identity.hpp"
#include "tests/support/fake_shell.hpp"

namespace veyla::testing {

// The site's origin as the tests expect it: "https://" and the host, no trailing "/".
inline const std::string kSite = "https://" + std::string(config::site_host());

// A fake application with the program's real context and plug-ins registered as the program
// registers them, but no handlers: tests call what they test.
std::unique_ptr<FakeApp> make_fake_app(shell::AppBuilder builder = {});

// The program's own context, built once per test binary.
const shell::AppContext& program_context();

}  // namespace veyla::testing
