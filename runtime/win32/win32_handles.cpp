#include "runtime/win32/win32_handles.h"

namespace orvanel::runtime::win32 {

const Ole& OleFunctions() {
    static const Ole ole = [] {
        Ole found;
        if (const HMODULE ole32 =
                ::LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            found.initialize = Lookup<decltype(found.initialize)>(ole32, "CoInitializeEx");
            found.uninitialize = Lookup<decltype(found.uninitialize)>(ole32, "CoUninitialize");
            found.createInstance =
                Lookup<decltype(found.createInstance)>(ole32, "CoCreateInstance");
        }
        if (const HMODULE oleaut32 =
                ::LoadLibraryExW(L"oleaut32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            found.allocString = Lookup<decltype(found.allocString)>(oleaut32, "SysAllocString");
            found.freeString = Lookup<decltype(found.freeString)>(oleaut32, "SysFreeString");
        }
        return found;
    }();
    return ole;
}

}  // namespace orvanel::runtime::win32
