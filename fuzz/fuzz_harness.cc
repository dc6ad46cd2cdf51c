#include "fuzz/fuzz_harness.h"

#include <poll.h>
#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "access/display_access.h"
#include "caller_io/output_state.h"
#include "console/console_install.h"
#include "console/sysop_keys.h"
#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "platform/host_clock.h"
#include "platform/host_files.h"
#include "platform/host_keyboard.h"
#include "platform/host_memory.h"
#include "platform/host_screen.h"
#include "platform/host_wait.h"
#include "screen/local_screen.h"
#include "test_support/kit_world.h"

namespace fuzz {

int last_runtime_code = 0;

namespace {

// Each wait of the door moves the clock this far: a second passes in twenty
// waits, so time-outs and pauses end without real waiting.
constexpr std::int64_t clock_step_ms = 50;
// A door that waits this often for one input waits for ever: reported as a
// hang with the stack of the wait.
constexpr long wait_limit = 2000000;

std::string directory;
std::filesystem::path fuzzer_directory;
std::vector<std::string> saved_arguments;
bool drop_when_idle = true;
long waits = 0;

void remove_directory() {
  if (directory.empty()) return;
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(directory, ignored);
}

// A fuzzer that stops at a failing input leaves by _Exit, past atexit: the
// directories of such runs are removed by the next run, once their process
// is gone.
void remove_stale_directories() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("hvkfuzz-", 0) != 0) continue;
    const std::string pid = name.substr(8, name.find('-', 8) - 8);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::filesystem::exists("/proc/" + pid, ignored)) continue;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void on_wait() {
  host_clock_advance_ms(clock_step_ms);
  if (++waits > wait_limit) {
    std::fprintf(stderr, "fuzz: the door waited %ld times for one input\n", waits);
    std::abort();
  }
  if (drop_when_idle && !session.aborting && type_ahead.empty() && !host_keyboard_ready()) session.aborting = true;
}

void set_environment() {
  setenv("HVKCONSOLE", "none", 1);
  setenv("RETRY_COUNT", "1", 1);
  for (const char* name :
       {"HVKDEBUG", "CAPFILE", "COMSPEC", "PCB", "OVCRT", "NO16550", "COMBASE", "COMIRQ", "HVKCHARSET"})
    unsetenv(name);
  for (char drive = 'A'; drive <= 'Z'; ++drive) unsetenv((std::string("HVKDRIVE_") + drive).c_str());
  for (int n = 1; n <= 8; ++n) unsetenv(("HVKCOM" + std::to_string(n)).c_str());
  // The printer copy lands in the temporary directory too.
  for (int n = 1; n <= 3; ++n)
    setenv(("HVKLPT" + std::to_string(n)).c_str(), (directory + "/LPT" + std::to_string(n)).c_str(), 1);
}

void start_once() {
  if (!directory.empty()) return;
  remove_stale_directories();
  std::string name = "/tmp/hvkfuzz-" + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("fuzz: mkdtemp");
    std::abort();
  }
  directory = name;
  fuzzer_directory = std::filesystem::current_path();
  std::atexit(remove_directory);
  __sanitizer_set_death_callback(remove_directory);
  set_environment();
  // The door as tumbrx runs it: the console and the secured display access
  // behind the kit's hooks.
  console_install();
  access_install();
  foundation_settings.dos_error_pause_ms = 0;
  delay_prompt_tenths = 0;
  // A pipe that always holds a byte: the idle wait never blocks, and the
  // clock moves at each wait instead.
  int ready[2];
  if (pipe(ready) != 0 || write(ready[1], "x", 1) != 1) {
    std::perror("fuzz: pipe");
    std::abort();
  }
  host_wait_add(ready[0], POLLIN);
  host_add_yield_hook(on_wait);
}

void empty_directory() {
  std::error_code ignored;
  std::filesystem::current_path(directory, ignored);
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

const std::string& temp_dir() {
  start_once();
  return directory;
}

InputScope::~InputScope() {
  std::error_code ignored;
  std::filesystem::current_path(fuzzer_directory, ignored);
}

InputScope begin(const std::vector<std::string>& arguments) {
  start_once();
  empty_directory();
  saved_arguments = arguments;
  std::vector<const char*> argv;
  for (const std::string& a : saved_arguments) argv.push_back(a.c_str());
  set_program_arguments(static_cast<int>(argv.size()), argv.data());
  test_support::kit_world_reset();
  door_init();
  console_init();

  HostDateTime at;
  at.year = 1992;
  at.month = 1;
  at.day = 15;
  at.hour = 10;
  host_clock_set(at, false);
  waits = 0;
  drop_when_idle = true;

  runtime_failure_handler_installed = true;
  PcbSysRecord& sys = session.pcb_sys;
  sys.printer_on.put(" 0");
  sys.caller_alarm_on.put("-1");
  sys.user_number = 1;
  sys.logon_minute = minutes_since_midnight();
  sys.time_allowed = 120;
  sys.conference_add = 0;
  sys.credit_minutes = 0;
  sys.day_adjust = 0;
  sys.download_k = 0;
  session.security_level = 20;
  session.user_record.page_length = 0;
  session.user_record.expert.put("N");
  savestr(session.pcb_dat.caller_log, "CALLER.LOG");
  line_count = 1;
  return {};
}

void push_keys(std::string_view keys) {
  std::string typed;
  for (char c : keys)
    if (c != '\0') typed += c;
  host_keyboard_push(typed);
}

void set_drop_when_idle(bool on) { drop_when_idle = on; }

void write_file(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& name) {
  std::error_code ignored;
  return std::filesystem::exists(name, ignored);
}

void report_runtime_failure(const RuntimeFailure& failure) { runtime_failure_handler(failure.code, failure.address); }

void release_leftovers() {
  // The kit's own files first, through their own closes.
  reset_readbas();
  if (capture_file.mode != TextMode::closed) text_close(capture_file);
  session.capture_open = false;
  foundation_settings.diag_out = nullptr;
  if (input_file_active) text_close(input_file);
  input_file_active = false;
  // Then whatever a reader left open when its run ended in the middle.
  for (int handle = host_first_file_handle; handle < host_max_handles; ++handle) host_close(handle);
  const std::uint32_t whole_pool = host_memory_default_bytes / 16;
  if (host_mem_largest_free() < whole_pool) {
    for (std::uint32_t segment = host_memory_first_segment; segment < host_memory_first_segment + whole_pool; ++segment)
      host_mem_free(static_cast<std::uint16_t>(segment));
  }
}

}  // namespace fuzz
