// The machine a benchmark runs on, as the system describes it, for the line
// every table of figures starts with.
#pragma once

#include <string>

// "Intel(R) Xeon(R) Processor @ 2.80GHz, 15 cores usable, L2 1280K a core,
// L3 49152K, under a hypervisor": the processor's name, the cores this
// process may use and the caches of the first core, read from the system
// (Linux's /proc and /sys; Windows has its own calls). Parts the system does
// not tell are left out.
std::string machine_description();
