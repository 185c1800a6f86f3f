#include "media/engine/TermObject.h"

#include "common/Format.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"

namespace zelmo {
namespace {

/// The host may pass an object of its own that forwards to a term, so the term is found through its address.
LocalMediaTerm& FindTerm(ILocalMediaTerm* destination) {
    Services().RequireCreated();
    Assert(destination, "destination != 0");
    long address = 0;
    CheckHResult(destination->GetPointer(&address), "destination->GetPointer((long*)&dstPtr)");
    Assert(address, "dstPtr != 0");
    return *reinterpret_cast<LocalMediaTerm*>(address);
}

}  // namespace

HRESULT TermFace::Destroy() {
    return PublicMethod(NameOf("Destroy"), [&] { DestroyInternal(); });
}

HRESULT TermFace::CreateConnection(ILocalMediaTerm* destination, VARIANT_BOOL rx) {
    return PublicMethod(NameOf("CreateConnection"), [&] { AddRetransmitter(*this, FindTerm(destination), rx != 0); });
}

HRESULT TermFace::DestroyConnection(ILocalMediaTerm* destination, VARIANT_BOOL rx) {
    return PublicMethod(NameOf("DestroyConnection"),
                        [&] { RemoveRetransmitter(*this, FindTerm(destination), rx != 0); });
}

HRESULT TermFace::GetPointer(long* address) {
    const std::string method = NameOf("GetPointer");
    return PublicMethod(method, [&] {
        RequireArgument(address, "address", method.c_str());
        *address = reinterpret_cast<long>(static_cast<LocalMediaTerm*>(this));
    });
}

HRESULT TermFace::get_name(BSTR* name) {
    const std::string method = NameOf("get_Name");
    return PublicMethod(method, [&] {
        RequireArgument(name, "name", method.c_str());
        *name = Bstr(Name()).Detach();
    });
}

HRESULT TermFace::DestroyAllConnections() {
    return PublicMethod(NameOf("DestroyAllConnections"), [&] { ClearRetransmitters(); });
}

void TermFace::DestroyInternal() {
    TraceDestroy();
    StopMediaFlow();
}

void TermFace::TraceDestroy() const {
    Trace(nullptr, ">> %s::Destroy(%s)", ClassName(), Name().c_str());
}

void TermFace::AssertNotActive() const {
    Assert(GetState() != State::Active, "state != active");
}

void TermFace::Retire() {
    PublicMethod(NameOf("dtor"), NameOf("dtor2"), [&] { OnFinalRelease(); });
    LeaveMediaEngine();
}

std::string TermFace::NameOf(const char* method) const {
    return FormatString("%s::%s", ClassName(), method);
}

}  // namespace zelmo
