// A stand-in runtime library for the binding tests: every entry point exists and answers zero, so
// the runtime start-up fails at its root domain. Variants hide names through a version script; the
// recording variant replaces a few entry points (these are weak) with ones that note their arguments.
#include "Runtime/Mono/MonoTypes.h"

#define DO_API(ret, name, params)                                                                                      \
    __attribute__((weak, visibility("default"))) void* name(void)                                                            \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }
#include "Runtime/Mono/MonoFunctions.h"
#undef DO_API
