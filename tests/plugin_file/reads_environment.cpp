// A library that reads the environment, for showing that
// check-no-environment refuses such a file.
#include <cstdlib>

extern "C"
#ifdef _WIN32
    __declspec(dllexport)
#endif
        const char *quenfel_home() {
    return std::getenv("HOME");
}
