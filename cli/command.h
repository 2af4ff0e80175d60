// The quenfel command as a function of its command line, so that it can run
// in process as well as from main.
#pragma once

// Runs the command line (argv[0] the command's name) and returns the exit
// status; a failure has been reported on stderr as one line.
int run_command(int argc, char **argv);
