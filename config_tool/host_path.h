// The file name the sysop typed, as a host path read the way the door reads
// names: '\' and '/' both separate, X: is the directory in HVKDRIVE_X, and case
// does not matter, so TUMBRX.CNF replaces a tumbrx.cnf instead of joining it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct HostPath {
  std::string path;
  int error = 0;  // run-time error code, 3 (path not found) for an unmapped drive
};

// The host directory that a DOS drive letter (upper case) stands for, if any.
using DriveLookup = std::function<std::optional<std::string>(char letter)>;

// HVKDRIVE_A .. HVKDRIVE_Z from the environment; unset or empty is no mapping.
std::optional<std::string> drive_from_environment(char letter);

// Each existing component is taken in its existing spelling (the exact one
// when several differ only in case, else the first in byte order); a missing
// one keeps the spelling typed.
HostPath host_path_of(std::string_view dos_name, const DriveLookup& drives);
