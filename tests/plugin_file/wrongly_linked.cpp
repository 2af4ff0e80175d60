// A plug-in file linked the wrong way, which the header check must refuse: a
// decorated __stdcall export, a second export, and the compiler's runtime
// DLLs linked dynamically (what users without them would not have).
#include <string>

extern "C" __declspec(dllexport) void *__stdcall GetFilterTable(void) {
    static std::string name("Quenfel");
    return &name;
}

extern "C" __declspec(dllexport) int quenfel_second_export(void) { return 1; }
