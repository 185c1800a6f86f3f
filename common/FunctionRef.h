#pragma once

#include <type_traits>
#include <utility>

namespace zelmo {

template <class Signature>
class FunctionRef;

/// A callable that is lent for the length of a call. Unlike std::function it never allocates.
template <class Result, class... Arguments>
class FunctionRef<Result(Arguments...)> {
public:
    template <class Callable>
    FunctionRef(const Callable& callable)
        : callable_(&callable), call_([](const void* erased, Arguments... arguments) {
              return static_cast<Result>(
                  (*static_cast<const Callable*>(erased))(std::forward<Arguments>(arguments)...));
          }) {}

    Result operator()(Arguments... arguments) const { return call_(callable_, std::forward<Arguments>(arguments)...); }

private:
    const void* callable_;
    Result (*call_)(const void*, Arguments...);
};

using Action = FunctionRef<void()>;

}  // namespace zelmo
