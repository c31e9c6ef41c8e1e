#pragma once

namespace veyla {

// One callable made of several lambdas, each taking its own argument type.
template <typename... Callables>
struct Overloaded : Callables... {
  using Callables::operator()...;
};

}  // namespace veyla
