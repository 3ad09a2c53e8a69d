// Wine's ntdll has an export that Windows' own lacks.
#include "support/Wine.h"

#include <windows.h>

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
