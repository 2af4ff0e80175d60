// --demo DIR: a built-in clip rendered into DIR, with its contact sheet.
#pragma once

#include "cli/options.h"

// Makes DIR where it is missing (and removes what it made when the run
// fails) and renders the demo clip there with the demo's keys; throws CliError.
void run_demo(Options o);
