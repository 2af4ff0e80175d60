/*
 * Builds one line of text about the processor by appending whatever the system reports to a single
 * string. The helpers signal failure with an empty string or a zero count, and machine_description
 * then leaves that part out, except for the processor name, which gets a placeholder. Cache sizes
 * and the hypervisor note are gathered only outside Windows.
 */
#include "bench/machine.h"

#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

#ifndef _WIN32
// A file that cannot be opened gives an empty string, because getline then leaves the line
// untouched; the cache loop relies on this to find its end.
std::string first_line(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}
#endif

int usable_core_count() {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    int n = 0;
    // Each step clears the lowest set bit, so the loop runs once per usable core: 1011 becomes
    // 1010, 1000, then 0, giving 3.
    for (; process; process &= process - 1) ++n;
    return n;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
#endif
}

#ifndef _WIN32
// The value of a "key : value" line of /proc/cpuinfo, and whether its flags
// name a hypervisor.
std::string cpuinfo_value(const std::string &key, bool *hypervisor) {
    std::ifstream in("/proc/cpuinfo");
    std::string line, value;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Cuts the blanks before the colon: in "model name\t: X" the colon is at 11, the last
        // non-blank at 9, so 10 characters are kept.
        const std::string name = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        // Skips the colon and the space after it; the length check keeps substr from throwing on a
        // line that ends at its colon.
        const std::string text = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (name == key && value.empty()) value = text;
        if (name == "flags" && text.find("hypervisor") != std::string::npos) *hypervisor = true;
        if (name == "flags") break;  // the first processor's lines end with its flags
    }
    return value;
}
#endif

}  // namespace

std::string machine_description() {
    std::string text;
    bool hypervisor = false;
#ifdef _WIN32
    char name[128] = {};
    DWORD size = sizeof name;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     "ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) == ERROR_SUCCESS)
        text = name;
#else
    text = cpuinfo_value("model name", &hypervisor);
#endif
    if (text.empty()) text = "an unnamed processor";
    if (const int cores = usable_core_count(); cores > 0)
        text += ", " + std::to_string(cores) + " cores usable";
#ifndef _WIN32
    // The first core's caches, by level; the data cache only at level 1.
    for (int index = 0; index < 8; ++index) {
        const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        const std::string level = first_line(dir + "level"), type = first_line(dir + "type");
        const std::string size = first_line(dir + "size");
        // A missing level file means there are no more cache entries.
        if (level.empty()) break;
        if (type == "Instruction" || size.empty()) continue;
        text += ", L" + level + " " + size;
        const std::string shared = first_line(dir + "shared_cpu_list");
        // A list such as "0-3" or "0,8" names several processors; a lone "0" has neither
        // separator.
        if (shared.find_first_of(",-") == std::string::npos) text += " a core";
    }
#endif
    if (hypervisor) text += ", under a hypervisor";
    return text;
}
