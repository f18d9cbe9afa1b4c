/*
 * Watches one process without reaping it until it has ended or the deadline has passed, then kills
 * its group and reaps it. Reaping comes last because until then the pid, and with it the group's
 * number, can't pass to another process.
 */
#include "replay/native/ReplayChild.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

ReplayChild ReplayChild::await(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    ReplayChild child;
    // Negative when the kernel gives none; the loop then looks again every 2 ms.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        // Seen ended but not yet reaped, so that its process group still
        // names only what it started.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            child.timedOut = true;
            break;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long>(left, 1000)));
        } else {
            ::usleep(2000);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    ::kill(-pid, SIGKILL);
    // Reaches the process even if it doesn't lead a group yet.
    if (child.timedOut) ::kill(pid, SIGKILL);
    while (::waitpid(pid, &child.status, 0) < 0 && errno == EINTR) {
    }
    return child;
}
