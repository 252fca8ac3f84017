/*
 * Turns a managed class into a text identifier of the form assembly:namespace:class and back.
 * Building walks the declaring classes to get the namespace and the nested path; resolving splits
 * the text at its colons and asks the runtime for the class by those parts.
 */
#include "Runtime/Mono/ScriptClassId.h"

#include <vector>

#include "Runtime/Mono/ScriptingBackend.h"

namespace
{
// Constructing a std::string from a null pointer is undefined, so null names become empty text
// here.
std::string OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

void AppendNestedClassName(MonoClass* klass, std::string& path)
{
    if (klass == nullptr)
        return;
    if (MonoClass* outer = scripting_class_get_declaring_type(klass))
    {
        // Recursing before appending puts the outermost class first: Inner declared in Outer gives
        // "Outer/Inner".
        AppendNestedClassName(outer, path);
        path += '/';
    }
    path += OrEmpty(scripting_class_get_name(klass));
}

std::string BuildScriptClassId(const std::string& assemblyName, const std::string& nameSpace,
                               const std::string& className)
{
    // Both colons are written even around an empty namespace, as in "Game::Player", so the text
    // splits back into three parts.
    return assemblyName + ":" + nameSpace + ":" + className;
}

ScriptClassIdComponents GetScriptClassIdComponents(MonoClass* klass)
{
    ScriptClassIdComponents components;
    if (klass == nullptr)
        return components;
    components.assemblyName = OrEmpty(scripting_class_get_assemblyname(klass));
    // A nested class carries no namespace of its own: the outermost class has it.
    MonoClass* outermost = klass;
    while (MonoClass* outer = scripting_class_get_declaring_type(outermost))
        outermost = outer;
    components.nameSpace = OrEmpty(scripting_class_get_namespace(outermost));
    AppendNestedClassName(klass, components.className);
    return components;
}

std::string BuildScriptClassId(MonoClass* klass)
{
    const ScriptClassIdComponents components = GetScriptClassIdComponents(klass);
    return BuildScriptClassId(components.assemblyName, components.nameSpace, components.className);
}

ScriptClassIdComponents GetScriptClassIdComponents(const std::string& scriptClassId)
{
    // Starting with one empty part keeps parts[0] valid for empty text.
    std::vector<std::string> parts(1);
    for (char c : scriptClassId)
    {
        if (c == ':')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    ScriptClassIdComponents components;
    components.assemblyName = parts[0];
    // "Game:Player" has two parts and leaves the namespace empty; any count other than two or
    // three fills in only the assembly name.
    if (parts.size() == 3)
    {
        components.nameSpace = parts[1];
        components.className = parts[2];
    }
    else if (parts.size() == 2)
        components.className = parts[1];
    return components;
}

MonoClass* GetClassFromScriptClassId(const std::string& scriptClassId)
{
    if (scriptClassId.empty())
        return nullptr;
    const ScriptClassIdComponents components = GetScriptClassIdComponents(scriptClassId);
    // The identifier is split without a file extension, so "Game:My:Outer/Inner" is looked up as
    // "Game.dll", "My" and "Outer/Inner".
    const std::string assembly = components.assemblyName + ".dll";
    return scripting_class_from_fullname(assembly.c_str(), components.nameSpace.c_str(), components.className.c_str());
}
