#include "runtime/win32/win32_handles.h"

namespace orvanel::runtime::win32 {

const Ole& OleFunctions() {
    static const Ole ole = [] {
        Ole found;
        if (const HMODULE ole32 =
                ::LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            found.initialize = Lookup<decltype(found.initialize)>(ole32, "CoInitializeEx");
            found.uninitialize = Lookup<decltype(found.uninitialize)>(ole32, "CoUninitialize");
        }
        if (const HMODULE oleaut32 =
                ::LoadLibraryExW(L"oleaut32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            found.allocString = Lookup<decltype(found.allocString)>(oleaut32, "SysAllocString");
            found.allocStringLen =
                Lookup<decltype(found.allocStringLen)>(oleaut32, "SysAllocStringLen");
            found.freeString = Lookup<decltype(found.freeString)>(oleaut32, "SysFreeString");
            found.stringLen = Lookup<decltype(found.stringLen)>(oleaut32, "SysStringLen");
            found.createVector =
                Lookup<decltype(found.createVector)>(oleaut32, "SafeArrayCreateVector");
            found.putElement = Lookup<decltype(found.putElement)>(oleaut32, "SafeArrayPutElement");
            found.destroyArray = Lookup<decltype(found.destroyArray)>(oleaut32, "SafeArrayDestroy");
        }
        return found;
    }();
    return ole;
}

}  // namespace orvanel::runtime::win32
