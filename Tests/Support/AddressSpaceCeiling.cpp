/*
 * Forks a child, limits its address space to its present size plus the headroom, runs the body
 * there and folds the way the child ended into one integer.
 */
#include "Tests/Support/AddressSpaceCeiling.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int RunUnderAddressSpaceCeiling(size_t headroom, const std::function<int()>& body)
{
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending output
    // and print it a second time.
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r"))
        {
            if (fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroom);
        const rlimit addressSpace{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0)
            _exit(255);
        const int result = body();
        fflush(nullptr);
        // Leaves without running the exit handlers and static destructors inherited from the
        // parent.
        _exit(result & 0xFF);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    if (WIFSIGNALED(status))
        return 256 + WTERMSIG(status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}
