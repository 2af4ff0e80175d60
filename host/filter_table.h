// The plug-in's one export: the host calls GetFilterTable after loading the
// library and drives the filter through the record it returns.
#pragma once

#include "host/host_abi.h"

#ifdef _WIN32
#define QUENFEL_EXPORT extern "C" __declspec(dllexport)
#define QUENFEL_STDCALL __stdcall
#else
#define QUENFEL_EXPORT extern "C" __attribute__((visibility("default")))
#define QUENFEL_STDCALL
#endif

// The same record on every call; it lives as long as the library is loaded.
QUENFEL_EXPORT FILTER_DLL *QUENFEL_STDCALL GetFilterTable(void);

// The type of GetFilterTable, for hosts that look it up in a loaded library.
typedef FILTER_DLL *(QUENFEL_STDCALL *GET_FILTER_TABLE_FN)(void);
