#pragma once
// Script class identifiers: "assembly:namespace:class path", where the class path joins the
// enclosing classes and the class with '/' and the assembly is the runtime's name (no ".dll").
#include <string>

#include "Runtime/Mono/MonoTypes.h"

struct ScriptClassIdComponents
{
    std::string assemblyName;
    std::string nameSpace;
    std::string className;
};

// The class path of a class: "Outer/Inner" for Inner nested in Outer.
void AppendNestedClassName(MonoClass* klass, std::string& path);
std::string BuildScriptClassId(MonoClass* klass);
std::string BuildScriptClassId(const std::string& assemblyName, const std::string& nameSpace,
                               const std::string& className);
ScriptClassIdComponents GetScriptClassIdComponents(MonoClass* klass);
// Three parts give assembly, namespace and name; two give assembly and name; any other count sets
// only the assembly, from the first part.
ScriptClassIdComponents GetScriptClassIdComponents(const std::string& scriptClassId);
// The class of an identifier among the loaded assemblies; null for an empty text.
MonoClass* GetClassFromScriptClassId(const std::string& scriptClassId);
