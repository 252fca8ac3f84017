// Preloaded into every test process by tools/thread-starters: counts the threads the process
// starts and, at exit, appends "COUNT <program> <test> <count>" to $THREAD_STARTERS_LOG, with one
// line per library whose thread start routine it saw.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <stdlib.h>
#include <execinfo.h>
static int s_count; static int s_pid;
static char s_filter[512];
static char s_exe[256];
// Pairs already logged, matched by index: the library of the start routine and where the thread
// was started. A library can thus appear once as "test" and once as "outside".
static const char* s_where[16]; static const char* s_libs[16]; static int s_nlibs;
// Runs before main. The arguments in /proc/self/cmdline are separated by zero bytes, so copying
// buf as a string yields the program name alone.
__attribute__((constructor)) static void init(void) {
  int fd = open("/proc/self/cmdline", O_RDONLY); char buf[4096]; ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : 0;
  if (fd >= 0) close(fd); if (n < 0) n = 0; buf[n] = 0;
  s_pid = getpid(); snprintf(s_exe, sizeof s_exe, "%s", buf);
  // Steps from one argument to the next; if the filter is given twice, the last one wins. 15 is
  // the length of "--gtest_filter=".
  for (char* p = buf; p < buf + n; p += strlen(p) + 1)
    if (strncmp(p, "--gtest_filter=", 15) == 0) snprintf(s_filter, sizeof s_filter, "%s", p + 15);
}

__attribute__((destructor)) static void fini(void) {
  const char* env = getenv("THREAD_STARTERS_LOG");
  // A forked child inherits the count and this destructor; the pid check keeps it from writing a
  // second COUNT line.
  if (!env || !s_filter[0] || getpid() != s_pid) return;
  char line[1000]; int len = snprintf(line, sizeof line, "COUNT\t%s\t%s\t%d\n", s_exe, s_filter, s_count);
  // Append mode lets several processes add to one log, each line in a single write.
  int fd = open(env, O_WRONLY | O_APPEND | O_CREAT, 0644); if (fd >= 0) { (void)!write(fd, line, len); close(fd); }
}
typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
// Being preloaded, this definition is found before the C library's, and RTLD_NEXT finds the real
// one to pass the call on to.
int pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*start)(void*), void* arg) {
  static create_fn next; if (!next) next = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  const char* env = getenv("THREAD_STARTERS_LOG");
  static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  // Counted before the real call, so a failed start counts too, as do starts with no log or filter
  // set. Threads may get here at once, hence the atomic add.
  __atomic_fetch_add(&s_count, 1, __ATOMIC_RELAXED);
  // The lock guards the table of pairs and keeps the check and the insertion together, so that two
  // threads cannot log the same pair.
  if (env && s_filter[0]) { pthread_mutex_lock(&m);
    void* frames[64]; int nf = backtrace(frames, 64); char** names = backtrace_symbols(frames, nf);
    const char* where = "outside";
    // This is part of the mangled name of GoogleTest's TestInfo::Run. Finding it on the stack
    // means the thread was started beneath a running test; a stack deeper than 64 frames may miss
    // it.
    for (int i = 0; names && i < nf; ++i) if (strstr(names[i], "TestInfo3Run")) { where = "test"; break; }
    // Looks up the routine the new thread will run, not the code that called pthread_create.
    Dl_info info; const char* lib = dladdr((void*)start, &info) && info.dli_fname ? info.dli_fname : "?";
    int seen = 0; for (int i = 0; i < s_nlibs; ++i) if (strcmp(s_libs[i], lib) == 0 && s_where[i] == where) seen = 1;
    // After 16 pairs new ones are no longer logged, but the count goes on.
    if (!seen && s_nlibs < 16) {
      s_where[s_nlibs] = where; s_libs[s_nlibs++] = lib;
      const char* sym = info.dli_sname ? info.dli_sname : "?";
      char line[1400]; int len = snprintf(line, sizeof line, "%s\t%s\t%s\t%s\t%s\n", s_exe, s_filter, lib, sym, where);
      int fd = open(env, O_WRONLY | O_APPEND | O_CREAT, 0644); if (fd >= 0) { (void)!write(fd, line, len); close(fd); }
    }
  // backtrace_symbols returns a single allocation, so one free releases all the names.
  free(names); pthread_mutex_unlock(&m); }
  return next(t, a, start, arg);
}
