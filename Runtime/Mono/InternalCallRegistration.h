#pragma once
// Internal calls: managed methods without a managed body, implemented by native functions that the
// engine names to the runtime before any script runs ("Namespace.Class::Method", nested classes
// joined with '/', properties as get_/set_). Main thread, during the runtime start-up.

#include <cstddef>
#include <string>
#include <vector>

// Registers function as the implementation of the internal call of that managed name.
void scripting_add_internal_call(const char* name, const void* function);

// While a capture is set, scripting_add_internal_call appends to it and registers nothing: a group
// whose sources hold its classes in another order than its table gathers its calls first, then
// registers them in table order. Null ends the capture.
struct CapturedInternalCall
{
    std::string name;
    const void* function;
};
void SetInternalCallCapture(std::vector<CapturedInternalCall>* capture);

// A group of 19 or more calls keeps its managed names and native functions in two parallel arrays,
// each closed by a null entry; entries 0 to count-1 are registered, the closing nulls are not. A
// smaller group calls scripting_add_internal_call once per call.
template<size_t kEntries>
void RegisterInternalCallArrays(const char* const (&names)[kEntries], const void* const (&functions)[kEntries])
{
    static_assert(kEntries >= 20, "a group of fewer than 19 calls registers them one by one");
    for (size_t i = 0; i + 1 < kEntries; ++i)
        scripting_add_internal_call(names[i], functions[i]);
}

// Every managed name registered so far, in registration order (repeats included), for the audit
// that each declared internal call has exactly one native function.
std::vector<std::string> GetRegisteredInternalCallNames();

using BindingsExporter = void (*)();
// The core binding groups' exporters in the order RegisterAllInternalCalls runs them.
const BindingsExporter* GetMonoBindingsRegistration(int& count);
