// The configuration generator's whole dialogue: the questions, the preview,
// the confirmation and the save. tumbcfg runs it on its terminal; tests run it
// on string streams and see the exit code it returns.
#pragma once

#include <istream>
#include <ostream>

#include "config_tool/host_path.h"

// Returns the program's exit status: 0 when the file was written or the sysop
// declined, otherwise the run-time error code that ended it.
int run_config_generator(std::istream& in, std::ostream& out, const DriveLookup& drives = drive_from_environment);
