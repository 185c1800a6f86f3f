// The basics of the COM-style boundary between host and gateway: results, interface ids, reference counting.
//
// An interface is a table of virtual functions without a virtual destructor; slot n is entry n. Arguments are lent
// for the call: whoever keeps an object adds a reference. Results are the receiver's to release or free.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Zelmo_SIP {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
/// From BeginRegisterUAC: the registrar's host name does not resolve.
inline constexpr HRESULT E_TARGET_NOT_RESOLVED = static_cast<HRESULT>(0xFF0BAD00);
/// From CreateLocalRTPTermOnRemoteSDPOffer: the process has run out of sockets.
inline constexpr HRESULT E_TOO_MANY_SOCKETS = static_cast<HRESULT>(0xFF0BAD01);

constexpr bool FAILED(HRESULT result) {
    return result < 0;
}

/// S_OK, S_FALSE or another result that is not a failure.
constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}

/// Any value but zero counts as true.
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct IID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    bool operator==(const IID&) const = default;
};

/// An array that its owner lends to the gateway. The gateway reads arrays of bytes with one dimension.
struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    uint32_t cElements;
    int32_t lLbound;
};

/// Describes the bytes as an array, without copying them.
inline SAFEARRAY ByteArray(const void* data, size_t size) {
    return {1, 0, 1, 0, const_cast<void*>(data), static_cast<uint32_t>(size), 0};
}

struct IUnknown {
    static constexpr IID kIid{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    /// Gives another interface of the same object with a reference added, or null and E_NOINTERFACE.
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    /// Adds a reference and returns the new count.
    virtual uint32_t AddRef() = 0;
    /// Drops a reference and returns the new count; the last one frees the object.
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

/// Holds slots 3 to 6 of some host interfaces. The gateway never calls them.
struct IDispatch : IUnknown {
    static constexpr IID kIid{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    /// Slot 3, unused: E_NOTIMPL.
    virtual HRESULT GetTypeInfoCount() { return E_NOTIMPL; }
    /// Slot 4, unused: E_NOTIMPL.
    virtual HRESULT GetTypeInfo() { return E_NOTIMPL; }
    /// Slot 5, unused: E_NOTIMPL.
    virtual HRESULT GetIDsOfNames() { return E_NOTIMPL; }
    /// Slot 6, unused: E_NOTIMPL.
    virtual HRESULT Invoke() { return E_NOTIMPL; }
};

/// Owns one reference to anything that has AddRef and Release.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    /// Adds a reference of its own.
    ComPtr(T* object) : object_(object) {
        if (object_)
            object_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(other.Detach()) {}
    template <class Derived, class = std::enable_if_t<std::is_convertible_v<Derived*, T*>>>
    ComPtr(ComPtr<Derived> other) : object_(other.Detach()) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    /// Takes over a reference that the caller holds.
    static ComPtr Adopt(T* object) {
        ComPtr owner;
        owner.object_ = object;
        return owner;
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    /// Empties the pointer and offers it as a method's out argument.
    T** Put() {
        Reset();
        return &object_;
    }
    /// Hands the reference to the caller.
    [[nodiscard]] T* Detach() { return std::exchange(object_, nullptr); }
    void Reset() {
        if (T* object = Detach())
            object->Release();
    }

    /// Another interface of the object; empty when it has none such.
    template <class Interface>
    ComPtr<Interface> As() const {
        void* face = nullptr;
        if (object_)
            object_->QueryInterface(Interface::kIid, &face);
        return ComPtr<Interface>::Adopt(static_cast<Interface*>(face));
    }

private:
    T* object_ = nullptr;
};

/// Makes an object that starts with one reference, and owns that reference.
template <class T, class... Arguments>
ComPtr<T> MakeCom(Arguments&&... arguments) {
    return ComPtr<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}

/// IUnknown for an object with the given interfaces. Make such an object with MakeCom.
template <class... Interfaces>
class Implements : public Interfaces... {
public:
    Implements() = default;
    Implements(const Implements&) = delete;
    Implements& operator=(const Implements&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object)
            return E_POINTER;
        // The first interface also stands for IUnknown.
        const std::pair<IID, void*> faces[] = {{Interfaces::kIid, static_cast<Interfaces*>(this)}...};
        for (const auto& [faceIid, face] : faces) {
            if (iid == faceIid || iid == IUnknown::kIid) {
                AddRef();
                *object = face;
                return S_OK;
            }
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    uint32_t AddRef() override { return ++references_; }

    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0)
            OnLastRelease();
        return left;
    }

    /// Adds a reference unless the last one has already gone. For those who find the object through a plain pointer
    /// that its destructor clears.
    [[nodiscard]] bool TryAddRef() {
        uint32_t count = references_;
        while (count != 0 && !references_.compare_exchange_weak(count, count + 1)) {
        }
        return count != 0;
    }

protected:
    virtual ~Implements() = default;  // NOLINT(modernize-use-override): an interface has no virtual destructor
    virtual void OnLastRelease() { delete this; }

private:
    std::atomic<uint32_t> references_{1};
};

}  // namespace Zelmo_SIP
