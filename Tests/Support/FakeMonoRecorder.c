// The recording stand-in runtime's start-up calls: each notes its arguments in the environment of
// the test process, where the test reads them after the (failing) start.
#include <stdio.h>
#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void mono_set_dirs(const char* assemblyDir, const char* configDir)
{
    char text[4096];
    snprintf(text, sizeof(text), "%s|%s", assemblyDir != NULL ? assemblyDir : "(null)",
             configDir != NULL ? configDir : "(null)");
    setenv("FAKE_MONO_SET_DIRS", text, 1);
}

EXPORT void mono_set_assemblies_path(const char* path)
{
    setenv("FAKE_MONO_ASSEMBLIES_PATH", path != NULL ? path : "(null)", 1);
}

EXPORT void mono_set_commandline_arguments(int argc, const char* argv[], const char* basedir)
{
    (void)basedir;
    char text[4096];
    snprintf(text, sizeof(text), "%d|%s", argc,
             argv == NULL ? "(no vector)" : (argv[0] != NULL ? argv[0] : "(null)"));
    setenv("FAKE_MONO_ARGUMENTS", text, 1);
}
