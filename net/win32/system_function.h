#pragma once

#include <windows.h>

namespace subnetchat::win32 {

// A function of a loaded module, found by name at run time: for what older Windows
// lacks, and for DLLs loaded only once they are needed. nullptr when the module or the
// function is missing.
template <typename Function>
[[nodiscard]] Function SystemFunction(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace subnetchat::win32
