#pragma once

// Owners of the system's handles, one kind each, so that every handle the backend makes is let
// go once, in the right way, on every path out: a failure part way through making the window
// included. Nothing else in the backend calls a releasing function.
//
// Each owner is move-only, knows its empty value, and has get(), reset(h), release(), put() for
// an API that fills one in, and a test for holding one, as WIL's unique_any has.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace orvanel::runtime::win32 {

// Traits say a kind's empty value and how it is let go.
template <typename Traits>
class unique_any {
public:
    using pointer = typename Traits::type;

    unique_any() = default;
    explicit unique_any(pointer value) : value_(value) {}
    ~unique_any() { reset(); }
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept {
        reset(other.release());
        return *this;
    }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;

    pointer get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::invalid(); }

    // Lets the one held go, and holds this one instead.
    void reset(pointer value = Traits::invalid()) {
        const pointer old = std::exchange(value_, value);
        if (old != Traits::invalid()) {
            Traits::close(old);
        }
    }
    // No longer held: whoever takes it lets it go.
    [[nodiscard]] pointer release() { return std::exchange(value_, Traits::invalid()); }
    // For an API that fills in a handle: the one held goes first.
    pointer* put() {
        reset();
        return &value_;
    }

private:
    pointer value_ = Traits::invalid();
};

// A kind whose empty value is null and whose releasing function takes the handle alone.
template <typename Handle, auto Close>
struct null_handle_traits {
    using type = Handle;
    static constexpr Handle invalid() { return nullptr; }
    static void close(Handle handle) { Close(handle); }
};

inline void DeleteGdiObject(HGDIOBJ object) {
    ::DeleteObject(object);
}

using unique_hmenu = unique_any<null_handle_traits<HMENU, &::DestroyMenu>>;
using unique_hfont = unique_any<null_handle_traits<HFONT, &DeleteGdiObject>>;
using unique_hbrush = unique_any<null_handle_traits<HBRUSH, &DeleteGdiObject>>;
// Selected out of every DC before it goes: a bitmap still selected is not deleted.
using unique_hbitmap = unique_any<null_handle_traits<HBITMAP, &DeleteGdiObject>>;
using unique_hicon = unique_any<null_handle_traits<HICON, &::DestroyIcon>>;
// A memory DC, CreateCompatibleDC's.
using unique_hdc = unique_any<null_handle_traits<HDC, &::DeleteDC>>;
using unique_hwnd = unique_any<null_handle_traits<HWND, &::DestroyWindow>>;
using unique_hlocal = unique_any<null_handle_traits<HLOCAL, &::LocalFree>>;

// A file's handle, whose empty value is INVALID_HANDLE_VALUE, as CreateFileW gives it.
struct file_handle_traits {
    using type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    // What CloseHandle answers, for a caller that closes through a function of its own.
    static BOOL close(HANDLE handle) { return ::CloseHandle(handle); }
};
using unique_hfile = unique_any<file_handle_traits>;

// Any other kernel object's handle (a process, a thread, an event), whose empty value is null.
struct kernel_handle_traits {
    using type = HANDLE;
    static constexpr HANDLE invalid() { return nullptr; }
    static void close(HANDLE handle) { ::CloseHandle(handle); }
};
using unique_handle = unique_any<kernel_handle_traits>;

// A directory search, FindFirstFileW's.
struct find_handle_traits {
    using type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE search) { ::FindClose(search); }
};
using unique_hfind = unique_any<find_handle_traits>;

// A window's own DC, GetDC's, handed back to the window it came from.
class unique_hdc_window {
public:
    unique_hdc_window() = default;
    explicit unique_hdc_window(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~unique_hdc_window() { reset(); }
    unique_hdc_window(unique_hdc_window&& other) noexcept
        : hwnd_(std::exchange(other.hwnd_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
    unique_hdc_window& operator=(unique_hdc_window&& other) noexcept {
        reset();
        hwnd_ = std::exchange(other.hwnd_, nullptr);
        dc_ = std::exchange(other.dc_, nullptr);
        return *this;
    }
    unique_hdc_window(const unique_hdc_window&) = delete;
    unique_hdc_window& operator=(const unique_hdc_window&) = delete;

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    void reset() {
        if (dc_ != nullptr) {
            ::ReleaseDC(hwnd_, dc_);
        }
        hwnd_ = nullptr;
        dc_ = nullptr;
    }

private:
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
};

// An object selected into a DC while it lives; then the one it replaced is selected back, so
// that the object can be deleted.
class unique_select_object {
public:
    unique_select_object() = default;
    unique_select_object(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~unique_select_object() { reset(); }
    unique_select_object(unique_select_object&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)),
          previous_(std::exchange(other.previous_, nullptr)) {}
    unique_select_object& operator=(unique_select_object&& other) noexcept {
        reset();
        dc_ = std::exchange(other.dc_, nullptr);
        previous_ = std::exchange(other.previous_, nullptr);
        return *this;
    }
    unique_select_object(const unique_select_object&) = delete;
    unique_select_object& operator=(const unique_select_object&) = delete;

    explicit operator bool() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }
    void reset() {
        if (dc_ != nullptr && previous_ != nullptr && previous_ != HGDI_ERROR) {
            ::SelectObject(dc_, previous_);
        }
        dc_ = nullptr;
        previous_ = nullptr;
    }

private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// A COM interface, released once; move-only, as nothing here shares one.
template <typename Interface>
class com_ptr {
public:
    com_ptr() = default;
    explicit com_ptr(Interface* object) : object_(object) {}
    ~com_ptr() { reset(); }
    com_ptr(com_ptr&& other) noexcept : object_(other.release()) {}
    com_ptr& operator=(com_ptr&& other) noexcept {
        reset(other.release());
        return *this;
    }
    com_ptr(const com_ptr&) = delete;
    com_ptr& operator=(const com_ptr&) = delete;

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    Interface& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset(Interface* object = nullptr) {
        if (Interface* old = std::exchange(object_, object)) {
            old->Release();
        }
    }
    [[nodiscard]] Interface* release() { return std::exchange(object_, nullptr); }
    Interface** put() {
        reset();
        return &object_;
    }
    // For CoCreateInstance and its like, which fill in a void*.
    void** put_void() { return reinterpret_cast<void**>(put()); }

private:
    Interface* object_ = nullptr;
};

// A function of a DLL loaded at run time, as its own type, or null where the DLL has none.
template <typename Function>
Function Lookup(HMODULE module, const char* name) {
    // GetProcAddress gives every function as FARPROC, to be cast back to its own type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// COM, its strings and its arrays, from ole32 and oleaut32 looked up as they are first wanted:
// imported by the program, they would be loaded at every start, a screen reader or not. They
// stay loaded, as COM wants its DLLs to. A function not found is null.
struct Ole {
    decltype(&CoInitializeEx) initialize = nullptr;
    decltype(&CoUninitialize) uninitialize = nullptr;
    decltype(&SysAllocString) allocString = nullptr;
    decltype(&SysAllocStringLen) allocStringLen = nullptr;
    decltype(&SysFreeString) freeString = nullptr;
    decltype(&SysStringLen) stringLen = nullptr;
    decltype(&SafeArrayCreateVector) createVector = nullptr;
    decltype(&SafeArrayPutElement) putElement = nullptr;
    decltype(&SafeArrayDestroy) destroyArray = nullptr;

    bool HasCom() const { return initialize != nullptr && uninitialize != nullptr; }
    bool HasStrings() const {
        return allocString != nullptr && allocStringLen != nullptr && freeString != nullptr &&
               stringLen != nullptr;
    }
    bool HasArrays() const {
        return createVector != nullptr && putElement != nullptr && destroyArray != nullptr;
    }
};
const Ole& OleFunctions();

// A BSTR, freed through oleaut32 as it was loaded.
struct bstr_traits {
    using type = BSTR;
    static constexpr BSTR invalid() { return nullptr; }
    static void close(BSTR text) { OleFunctions().freeString(text); }
};
using unique_bstr = unique_any<bstr_traits>;

// A SAFEARRAY, destroyed through oleaut32 as it was loaded.
struct safearray_traits {
    using type = SAFEARRAY*;
    static constexpr SAFEARRAY* invalid() { return nullptr; }
    static void close(SAFEARRAY* array) { OleFunctions().destroyArray(array); }
};
using unique_safearray = unique_any<safearray_traits>;

// CoUninitialize for a CoInitializeEx that succeeded.
struct couninitialize_traits {
    using type = bool;
    static constexpr bool invalid() { return false; }
    static void close(bool) { OleFunctions().uninitialize(); }
};
using unique_couninitialize_call = unique_any<couninitialize_traits>;

}  // namespace orvanel::runtime::win32
