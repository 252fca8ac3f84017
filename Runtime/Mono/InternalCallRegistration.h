#pragma once
// Internal calls: managed methods without a managed body, implemented by native functions that the
// engine names to the runtime before any script runs ("Namespace.Class::Method", nested classes
// joined with '/', properties as get_/set_). Main thread, during the runtime start-up.

// Registers function as the implementation of the internal call of that managed name.
void scripting_add_internal_call(const char* name, const void* function);

using BindingsExporter = void (*)();
// The core binding groups' exporters in the order RegisterAllInternalCalls runs them.
const BindingsExporter* GetMonoBindingsRegistration(int& count);
