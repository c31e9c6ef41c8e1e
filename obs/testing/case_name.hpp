#pragma once

#include <string>

namespace tolvaren::obs_testing {

// Names each case of a parameterised test after the case's `name` member.
struct CaseName {
  template <class TestInfo>
  std::string operator()(const TestInfo& test) const {
    return test.param.name;
  }
};

}  // namespace tolvaren::obs_testing
