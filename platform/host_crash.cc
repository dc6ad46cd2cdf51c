#include "platform/host_crash.h"

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <cstring>

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];

// A crash may come from a stack that has no room left, so the handler runs on
// a stack of its own.
alignas(16) char alternate_stack[64 * 1024];

struct Guard {
  sigjmp_buf jump;
  HostCrash crash;
  Guard* outer;
};

Guard* volatile current_guard = nullptr;

int failure_code_of(int sig) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS: return 216;
    case SIGFPE: return 200;
    default: return 217;
  }
}

std::uintptr_t code_address_of(const siginfo_t* info, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  if (uc) return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  if (uc) return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  if (uc) return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
#endif
  return reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
}

void on_crash(int sig, siginfo_t* info, void* context) {
  Guard* g = current_guard;
  if (g == nullptr) {
    // Not inside a guarded call (a stale handler): die of the signal as usual.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  g->crash.signal = sig;
  g->crash.failure_code = failure_code_of(sig);
  g->crash.address = code_address_of(info, context);
  siglongjmp(g->jump, 1);
}

}  // namespace

bool host_run_guarded(void (*body)(void*), void* context, HostCrash& crash) {
  static bool stack_set = false;
  if (!stack_set) {
    stack_t ss{};
    ss.ss_sp = alternate_stack;
    ss.ss_size = sizeof alternate_stack;
    ss.ss_flags = 0;
    stack_set = sigaltstack(&ss, nullptr) == 0;
  }

  Guard guard{};
  guard.outer = current_guard;
  struct sigaction before[crash_signal_count];
  struct sigaction sa {};
  sa.sa_sigaction = on_crash;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int i = 0; i < crash_signal_count; ++i) sigaction(crash_signals[i], &sa, &before[i]);

  // Puts the earlier handlers and the outer guard back on every way out.
  struct Restore {
    struct sigaction* before;
    Guard* outer;
    ~Restore() {
      current_guard = outer;
      for (int i = 0; i < crash_signal_count; ++i) sigaction(crash_signals[i], &before[i], nullptr);
    }
  } restore{before, guard.outer};

  if (sigsetjmp(guard.jump, 1) != 0) {
    crash = guard.crash;
    return false;
  }
  current_guard = &guard;
  body(context);
  return true;
}

namespace {

void on_break(int) {}

}  // namespace

void host_ignore_break() {
  // A handler rather than SIG_IGN: an ignored signal would stay ignored in
  // every program the door starts.
  struct sigaction sa {};
  sa.sa_handler = on_break;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}
