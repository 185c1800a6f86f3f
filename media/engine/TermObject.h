#pragma once

#include "media/engine/LocalMediaTerm.h"
#include "services/ComObject.h"
#include "services/SignalizationTasks.h"

namespace zelmo {

/// ILocalMediaTerm for every kind of term, logging under that kind's class name. Any thread may call it.
class TermFace : public ILocalMediaTerm, public LocalMediaTerm {
public:
    HRESULT Destroy() final;
    HRESULT CreateConnection(ILocalMediaTerm* destination, VARIANT_BOOL rx) final;
    HRESULT DestroyConnection(ILocalMediaTerm* destination, VARIANT_BOOL rx) final;
    HRESULT GetPointer(long* address) final;
    HRESULT get_name(BSTR* name) final;
    HRESULT DestroyAllConnections() final;

protected:
    virtual const char* ClassName() const = 0;

    /// Destroy's body. By default it traces the call and stops the media flow.
    virtual void DestroyInternal();
    /// What a kind of term does on its last Release while it is still whole, before it leaves the media engine.
    virtual void OnFinalRelease() {}

    void TraceDestroy() const;
    /// For the OnFinalRelease of terms that expect Destroy first.
    void AssertNotActive() const;

    /// Runs OnFinalRelease and leaves the media engine; afterwards only the destructors remain.
    void Retire();

private:
    std::string NameOf(const char* method) const;
};

/// The base of every kind of term, with the interfaces that it has beside ILocalMediaTerm.
template <class... OwnInterfaces>
class TermObject : public ComObject<TermFace, OwnInterfaces...> {
protected:
    TermObject(const char* className, std::string name)
        : ComObject<TermFace, OwnInterfaces...>(className), className_(className) {
        this->SetName(std::move(name));
    }

private:
    const char* ClassName() const final { return className_; }

    void Dispose() final {
        RunOutsideMediaCallback([this] {
            this->Retire();
            delete this;
        });
    }

    const char* className_;
};

}  // namespace zelmo
