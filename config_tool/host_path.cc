/*
 * Turns a typed DOS name into a host path in one pass from left to right. A drive letter or a
 * leading separator sets the starting directory; then each component is looked up in the path
 * built so far and added in the spelling found there. Lookup errors are not reported: the typed
 * spelling is kept and the later open has to fail.
 */
#include "config_tool/host_path.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only a to z change, whatever the locale; other bytes must match exactly.
char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  return true;
}

bool exists_as_typed(const fs::path& p) {
  std::error_code ec;
  // The link itself is examined and not its target, so a dangling link counts as existing.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The component's spelling as it exists in dir, or the spelling typed.
std::string existing_spelling(const fs::path& dir, const std::string& component) {
  if (component == "." || component == "..") return component;
  if (exists_as_typed(dir / component)) return component;
  std::error_code ec;
  std::vector<std::string> variants;
  // A missing or unreadable directory sets ec, and the loop ends without a match.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (same_ignoring_case(name, component)) variants.push_back(name);
  }
  if (variants.empty()) return component;
  // Directory order is unspecified, so the smallest name makes the choice repeatable: Tumbrx.cnf
  // comes before tumbrx.cnf.
  return *std::min_element(variants.begin(), variants.end());
}

}  // namespace

std::optional<std::string> drive_from_environment(char letter) {
  std::string name = "HVKDRIVE_";
  name += letter;
  const char* value = std::getenv(name.c_str());
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

HostPath host_path_of(std::string_view dos_name, const DriveLookup& drives) {
  std::string name(dos_name);
  std::replace(name.begin(), name.end(), '\\', '/');

  HostPath result;
  std::string base;  // the directory the components are looked up in
  std::size_t start = 0;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    // An empty DriveLookup counts as having no mapping instead of being called.
    std::optional<std::string> dir = drives ? drives(upper_ascii(name[0])) : std::nullopt;
    if (!dir) {
      result.error = 3;
      return result;
    }
    base = *dir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    start = 2;
  } else if (!name.empty() && name[0] == '/') {
    base = "/";
  }

  std::string path = base;
  std::size_t pos = start;
  while (pos < name.size()) {
    std::size_t slash = name.find('/', pos);
    std::string component = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? name.size() : slash + 1;
    // Doubled separators, and the one after "D:", give empty components that add nothing.
    if (component.empty()) continue;
    // The "." serves only for the lookup; a relative result does not begin with it.
    std::string spelled = existing_spelling(path.empty() ? fs::path(".") : fs::path(path), component);
    if (!path.empty() && path.back() != '/') path += '/';
    path += spelled;
  }
  // A name that ends in a separator names a directory; keep that, so creating
  // it fails instead of making a file of the last component.
  if (!name.empty() && name.back() == '/' && !path.empty() && path.back() != '/') path += '/';
  result.path = path;
  return result;
}
