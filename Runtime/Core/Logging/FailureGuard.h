#pragma once
// The one shape of a failure path in engine code, which throws nothing: a guard names the condition
// the code goes on with and, when it does not hold, logs an error that says where (the function) and
// why (the message) through the engine's log, then returns the function's failure value.
//
//   TAVLO_GUARD_OR_RETURN(condition, failureValue, message)
//   TAVLO_GUARD_OR_RETURN_FALSE(condition, message)
//   TAVLO_GUARD_OR_RETURN_NULL(condition, message)
//   TAVLO_GUARD_OR_RETURN_VOID(condition, message)
//
// The logged line is "<Class::Function>: <message>". The message is a C string (Format it first when
// it carries values) and is only evaluated when the guard fails. A guard logs each time it fails, so
// it belongs on paths that fail once (start-up, a load, a create), not on a check that can fail
// every frame. Any thread may use it.

// Logs "<function>: <message>" as an error; prettyFunction is the compiler's __PRETTY_FUNCTION__,
// of which only the qualified name is kept.
void LogGuardFailure(const char* prettyFunction, int line, const char* message);

// The qualified name in a __PRETTY_FUNCTION__ text ("bool Foo::Bar(int) const" gives "Foo::Bar"),
// written NUL-terminated into name (cut to capacity - 1 characters); returns name.
const char* GuardFunctionName(const char* prettyFunction, char* name, unsigned capacity);

#define TAVLO_GUARD_OR_RETURN(condition, failureValue, message)                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            LogGuardFailure(__PRETTY_FUNCTION__, __LINE__, (message));                                                 \
            return failureValue;                                                                                       \
        }                                                                                                              \
    } while (0)
#define TAVLO_GUARD_OR_RETURN_FALSE(condition, message) TAVLO_GUARD_OR_RETURN(condition, false, message)
#define TAVLO_GUARD_OR_RETURN_NULL(condition, message) TAVLO_GUARD_OR_RETURN(condition, nullptr, message)
#define TAVLO_GUARD_OR_RETURN_VOID(condition, message) TAVLO_GUARD_OR_RETURN(condition, , message)
