#include "stack/rtp/CodecManager.h"

namespace zelmo::stack {

void CodecManager::Register(const CodecFactory& factory) {
    factories_.push_back(&factory);
}

void CodecManager::Unregister(const CodecFactory& factory) {
    std::erase(factories_, &factory);
}

Status CodecManager::GetDefaultParameters(const CodecInfo& info, CodecParameters& parameters) const {
    const CodecFactory* factory = Find(info);
    if (!factory)
        return Status::CodecNotSupported;
    parameters = factory->DefaultParameters(info);
    return Status::Success;
}

Status CodecManager::CreateCodec(const CodecInfo& info, std::unique_ptr<Codec>& codec) const {
    const CodecFactory* factory = Find(info);
    if (!factory)
        return Status::CodecNotSupported;
    codec = factory->CreateCodec(info);
    return Status::Success;
}

const CodecFactory* CodecManager::Find(const CodecInfo& info) const {
    for (const CodecFactory* factory : factories_) {
        for (const CodecInfo& offered : factory->Codecs()) {
            if (offered.encodingName == info.encodingName && offered.clockRate == info.clockRate)
                return factory;
        }
    }
    return nullptr;
}

}  // namespace zelmo::stack
