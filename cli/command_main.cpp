// The quenfel program: the command on the process's own command line.
#include "cli/command.h"

#ifdef _WIN32
#include <new>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/system_files.h"

// Windows hands the command line over as UTF-16, which holds any name; it is
// made UTF-8 once here, as the command keeps every path.
int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    try {
        args = utf8_arguments(argc, argv);
    } catch (const std::bad_alloc &) {
        print_message("quenfel: out of memory\n");
        return EXIT_FAILED;
    }
    std::vector<char *> pointers;
    for (std::string &arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return run_command(argc, pointers.data());
}
#else
int main(int argc, char **argv) { return run_command(argc, argv); }
#endif
