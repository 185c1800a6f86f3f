#pragma once

#include <optional>
#include <utility>

#include "common/Exception.h"

namespace zelmo {

/// What a reader or a writer raises when it is used in the wrong state.
struct StateTexts {
    const char* alreadyCreated;
    const char* disposed;
    const char* alreadyDisposed;
};

/// What those that work on a file raise besides.
struct FileTexts {
    StateTexts state;
    const char* cannotOpen;  ///< with %s for the path
    const char* transferFailed;
};

/// The two states of every reader and writer: closed, or open and holding its resources.
template <class Resources>
class OpenState {
public:
    explicit OpenState(const StateTexts& texts) : texts_(texts) {}

    bool IsOpen() const { return resources_.has_value(); }

    void RequireClosed() const {
        if (IsOpen())
            Throw(texts_.alreadyCreated);
    }

    void Open(Resources resources) { resources_ = std::move(resources); }

    Resources& Get() {
        if (!IsOpen())
            Throw(texts_.disposed);
        return *resources_;
    }

    /// Hands the resources over for their last use.
    Resources Close() {
        if (!IsOpen())
            Throw(texts_.alreadyDisposed);
        return *std::exchange(resources_, std::nullopt);
    }

private:
    StateTexts texts_;
    std::optional<Resources> resources_;
};

}  // namespace zelmo
