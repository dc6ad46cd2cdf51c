// The program's run. The guarded call turns a crash signal into a return here,
// after which the report runs under a guard of its own: a second crash during
// it ends the run with 99 without being reported again.
#include "door/door_main.h"

#include <cstdio>

#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/drop_file_run.h"
#include "door/kit_reset.h"
#include "foundation/program_end.h"
#include "foundation/runtime_error.h"
#include "platform/host_crash.h"
#include "platform/host_screen.h"
#include "screen/local_screen.h"

namespace {

// The run-time failure number of a C++ exception that nothing else caught.
constexpr int uncaught_exception_failure = 217;

struct DoorCall {
  int argc;
  char** argv;
  void (*game)();
  int status;
  DoorOptions options;
};

struct CrashReport {
  HostCrash crash;
  int status;
};

// Runs work; its end (ProgramEnd) is the status. A run-time failure or another
// exception goes to the failure handler, which ends through the fatal path.
template <typename Work>
int ended_by(Work work) {
  try {
    try {
      work();
    } catch (const ProgramEnd&) {
      throw;
    } catch (const RuntimeFailure& failure) {
      runtime_failure_handler(failure.code, failure.address);
    } catch (...) {
      runtime_failure_handler(uncaught_exception_failure, 0);
    }
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (...) {
    // A failure while the failure was being reported: not reported again.
  }
  return 99;
}

void run_door(void* context) {
  auto& call = *static_cast<DoorCall*>(context);
  call.status = ended_by([&call] {
    set_program_arguments(call.argc > 0 ? call.argc - 1 : 0, call.argv + (call.argc > 0 ? 1 : 0));
    // The whole kit as at program start, whatever a run before this one in
    // the process left.
    kit_reset();
    // The console must know before it opens whether the caller is on stdio.
    const std::vector<std::string>& args = program_arguments();
    if (args.size() >= 2 && args.back() != "LOCAL") announce_drop_file_line(args[1]);
    console_init();
    // Nobody sees the local screen of a door without a terminal: it keeps
    // only the cursor and colours its output reads back.
    host_screen_keep_cells(call.options.unseen_screen_kept || host_screen_on_terminal());
    door_init();
    door_start();
    if (call.game) call.game();
    door_exit();
  });
}

void report_crash(void* context) {
  auto& report = *static_cast<CrashReport*>(context);
  report.status =
      ended_by([&report] { runtime_failure_handler(report.crash.failure_code, code_offset_of(report.crash.address)); });
}

}  // namespace

int door_main(int argc, char** argv, void (*game)(), DoorOptions options) {
  DoorCall call{argc, argv, game, 99, options};
  CrashReport report{};
  if (!host_run_guarded(run_door, &call, report.crash)) {
    report.status = 99;
    HostCrash again;
    if (host_run_guarded(report_crash, &report, again)) call.status = report.status;
    else call.status = 99;
  }
  host_screen_close();
  if (!exit_notes.empty()) {
    std::fputs(exit_notes.c_str(), stderr);
    std::fflush(stderr);
  }
  return call.status;
}
