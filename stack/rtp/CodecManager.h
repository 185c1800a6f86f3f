#pragma once

#include <vector>

#include "stack/Status.h"
#include "stack/rtp/Codec.h"

namespace zelmo::stack {

/// Finds the factory for a format. Factories are registered at start-up; after that any thread may ask.
class CodecManager {
public:
    /// The factory must outlive its registration.
    void Register(const CodecFactory& factory);
    void Unregister(const CodecFactory& factory);

    /// Both give CodecNotSupported for a format that no factory announces.
    Status GetDefaultParameters(const CodecInfo& info, CodecParameters& parameters) const;
    Status CreateCodec(const CodecInfo& info, std::unique_ptr<Codec>& codec) const;

private:
    const CodecFactory* Find(const CodecInfo& info) const;

    std::vector<const CodecFactory*> factories_;
};

}  // namespace zelmo::stack
