/* A shared library for the dynamic-library tests. Each time the library is really loaded its
   constructor adds one to TAVLO_TEST_DYLIB_LOADS in the environment, so the count survives an
   unload. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void CountLoad(void)
{
    const char* value = getenv("TAVLO_TEST_DYLIB_LOADS");
    char text[32];
    snprintf(text, sizeof(text), "%d", (value != NULL ? atoi(value) : 0) + 1);
    setenv("TAVLO_TEST_DYLIB_LOADS", text, 1);
}

int TestDylibAnswer(void)
{
    return 42;
}

int TestDylibOther(void)
{
    return 7;
}
