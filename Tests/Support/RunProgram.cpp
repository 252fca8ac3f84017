/*
 * Starts a child with fork and execve, drains its two output pipes with poll until both close or
 * the time runs out, then reaps it and turns its wait status into a result. RunProgram wraps
 * RunProgramOnce and may call it a second time when the error text shows a crashed leak check. A
 * child that overruns is described from /proc before it is killed, because its threads are gone
 * afterwards. PlaceProgram stands apart and only puts an executable in place.
 */
#include "Tests/Support/RunProgram.h"

#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Inherited entries named in extra are skipped first, so a name appears once: with HOME=/a
// inherited and HOME given as /b, only HOME=/b is passed on.
std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const char* eq = strchr(*e, '=');
        const std::string name = eq != nullptr ? std::string(*e, size_t(eq - *e)) : std::string(*e);
        if (extra.find(name) == extra.end())
            result.emplace_back(*e);
    }
    for (const auto& [name, value] : extra)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into strings, which must outlive the array unchanged; execve needs the closing
// null to find the end.
std::vector<char*> PointerArray(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// A file that cannot be read gives an empty line, as when a thread ends between the directory
// listing and this read.
std::string FirstLineOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Where each thread of a program that overran its time waits (name, state and kernel wait
// channel), for the failure's message; or that the program had ended and something it started
// still holds its output open.
std::string DescribeOverrun(pid_t pid, double seconds, bool& ended, int& status)
{
    char limit[64];
    snprintf(limit, sizeof(limit), "%g", seconds);
    std::string text = "\n[the program ran past its " + std::string(limit) + " s limit";
    // Asks without waiting. When this reaps the child, the caller must neither kill nor wait for
    // that pid again, so ended and status are handed back.
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (ended)
        return text + " after it had ended: a process it started still held its output open]\n";
    text += "; its threads:";
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            const std::string task = tasks + "/" + entry->d_name;
            const std::string stat = FirstLineOf(task + "/stat");
            // The thread's name stands in parentheses and may itself hold one, so the last is
            // taken: in "12 (a) b) S 1" the state S is two characters after it.
            const size_t close = stat.rfind(')');
            const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
            text += "\n  " + std::string(entry->d_name) + " " + FirstLineOf(task + "/comm") + " " + state + " " +
                    FirstLineOf(task + "/wchan");
        }
        closedir(dir);
    }
    return text + "]\n";
}
} // namespace

namespace
{
ProgramResult RunProgramOnce(const std::string& path, const std::vector<std::string>& arguments,
                             const ProgramOptions& options)
{
    ProgramResult result;
    // Close-on-exec: a program another thread starts meanwhile must not inherit these pipes (a
    // write end it held would keep this program's output open until that other program ended).
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0)
    {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }

    // The argument and environment arrays are built before fork, because allocating in the child
    // of a program with several threads could block on a lock that another thread held.
    std::vector<std::string> argStrings{options.argv0.empty() ? path : options.argv0};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envStrings = BuildEnvironment(options.environment);
    std::vector<char*> argv = PointerArray(argStrings);
    std::vector<char*> envp = PointerArray(envStrings);

    const pid_t pid = fork();
    if (pid == 0)
    {
        // The copies made by dup2 are not close-on-exec, so they survive execve while the pipe's
        // own descriptors do not.
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        if (options.addressSpaceLimit != 0)
        {
            const rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execve(path.c_str(), argv.data(), envp.data());
        // Reached only when execve failed; 126 above means the preparation failed. _exit skips the
        // exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    // While the parent held a write end, its own reads would never reach end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0)
    {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    bool signalled = options.signalWhenOutputHas.empty();
    bool reaped = false;
    int status = 0;
    while (open > 0)
    {
        // The whole output so far is searched, so a text split between two reads is still found.
        if (!signalled && result.output.find(options.signalWhenOutputHas) != std::string::npos)
        {
            kill(pid, options.signalNumber);
            signalled = true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // The cast drops fractions, so with 0.9 ms left the time counts as up.
        if (left <= 0)
        {
            result.output += DescribeOverrun(pid, options.timeoutSeconds, reaped, status);
            if (!reaped)
                kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        const int ready = poll(fds, 2, int(left));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i)
        {
            // A closed write end can show as POLLHUP without POLLIN; the read then returns 0 and
            // the stream is closed below.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0)
                sinks[i]->append(buffer, size_t(n));
            else
            {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the loop goes on with the other stream
                // alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);

    // Skipped when DescribeOverrun has already reaped the child; otherwise a wait interrupted by a
    // signal starts again.
    while (!reaped && waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A program killed here for overrunning gives 128 + 9 = 137, while one that had already ended
    // keeps its own status.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}
} // namespace

// The order matters: a fatal error with no tracer line before it does not count.
bool LeakCheckerCrashed(const std::string& errors)
{
    const size_t tracer = errors.find("Tracer caught signal");
    return tracer != std::string::npos &&
           errors.find("LeakSanitizer has encountered a fatal error", tracer) != std::string::npos;
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const ProgramOptions& options)
{
    ProgramResult result = RunProgramOnce(path, arguments, options);
    if (options.repeatWhenTheLeakCheckCrashes && !result.timedOut && result.exitCode == 1 &&
        LeakCheckerCrashed(result.errors))
    {
        const std::string first = result.errors;
        result = RunProgramOnce(path, arguments, options);
        // The first run's errors are kept from the tracer line on, ahead of the second's; the
        // output and exit code are the second run's alone.
        result.errors = "[the leak checker's tracer crashed as the first run exited; the run was repeated]\n" +
                        first.substr(first.find("Tracer caught signal")) + result.errors;
    }
    return result;
}

bool PlaceProgram(const std::string& from, const std::string& path)
{
    if (link(from.c_str(), path.c_str()) != 0)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        // Inserting the buffer leaves in good at the end of the data, so it fails here when the
        // source could not be opened. An empty source also gives false, because inserting nothing
        // sets the fail bit on out.
        if (!in.good() || !out.good())
            return false;
    }
    // After a hard link both names share one inode, so this mode applies to the source as well.
    return chmod(path.c_str(), 0755) == 0;
}
