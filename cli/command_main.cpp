// The quenfel program: the command on the process's own command line.
#include "cli/command.h"

int main(int argc, char **argv) { return run_command(argc, argv); }
