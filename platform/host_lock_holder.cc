/*
 * Forks a child because POSIX record locks belong to a process and never conflict within one; the
 * child reports over a pipe with one byte, so the parent returns only once the outcome is known.
 */
#include "platform/host_lock_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

int host_start_lock_holder(const std::string& host_path, std::int64_t start, std::int64_t length) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(ready[0]);
    close(ready[1]);
    return -1;
  }
  if (pid == 0) {
    close(ready[0]);
    char answer = 'n';
    const int fd = open(host_path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    // F_SETLK fails at once on a conflicting lock, so the parent gets 'n' instead of waiting.
    if (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) answer = 'y';
    if (write(ready[1], &answer, 1) != 1 || answer != 'y') _exit(1);
    // Holds the lock until the parent ends this process.
    for (;;) pause();
  }
  // With this copy open, read would never see end of file if the child died unanswered.
  close(ready[1]);
  char answer = 'n';
  const ssize_t got = read(ready[0], &answer, 1);
  close(ready[0]);
  if (got != 1 || answer != 'y') {
    host_stop_lock_holder(pid);
    return -1;
  }
  return pid;
}

void host_stop_lock_holder(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}
