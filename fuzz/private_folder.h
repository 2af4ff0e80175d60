// A folder of the fuzz process's own, for the files a harness hands to the
// command's code (key files, outputs), so that no input reaches files
// outside it by the names the harness makes.
#pragma once

#include <string>

// Made on first use under $TMPDIR (or /tmp); the same for the whole process.
const std::string &private_folder();
