#pragma once

namespace veyla {

// One callable made of several lambdas, each taking its own argument type.
template <typename... Callables>
struct Overloaded : Callables... {
  using Callables::operator()...;
};
template <typename... Callables>
Overloaded(Callables...) -> Overloaded<Callables...>;

}  // namespace veyla
