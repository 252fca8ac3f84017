// Internal calls of TavloEngine.ShaderVariantCollection and its nested ShaderVariant: a collection
// of shader variants made by scripts, filled by shader, pass type and keyword names, warmed up on
// request.
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/StringScriptingToVector.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
// Answers script calls that create, fill, query and warm up a shader variant collection. Self
// turns the managed wrapper into the native collection at the start of a call; adding, removing
// and looking up a variant also unwrap the shader and turn the managed keyword array into a vector
// of strings. Internal_Create ties a new native object to the wrapper, which the other calls on
// that wrapper depend on. Two parallel tables pair the managed names with these functions, and the
// register function walks them up to the closing null.
ShaderVariantCollection& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<ShaderVariantCollection>(self);
}

Shader* ShaderOf(MonoObject* shader)
{
    return static_cast<Shader*>(Scripting::GetCachedPtrFromScriptingWrapper(shader));
}

// The variant itself is checked when it is added.
void ShaderVariant_Internal_CheckVariant(MonoObject*, int, MonoArray*)
{
}

// The managed wrapper exists already and receives its native object here. Reset runs before the
// two are connected and the wake-up comes last, so it runs on an object that has its wrapper. If
// no object is produced, the wrapper stays unconnected and nothing is raised here.
void ShaderVariantCollection_Internal_Create(MonoObject* wrapper)
{
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (collection == nullptr)
        return;
    collection->Reset();
    Scripting::ConnectScriptingWrapperToObject(wrapper, collection);
    collection->AwakeFromLoad(AwakeFromLoadMode(4));
}

int ShaderVariantCollection_get_shaderCount(MonoObject* self)
{
    return Self(self).GetShaderCount();
}
int ShaderVariantCollection_get_variantCount(MonoObject* self)
{
    return Self(self).GetVariantCount();
}

// One body serves both adding and removing; the member function is a template argument, so each
// use becomes a plain function that fits the table. A member passed here must be non-const and
// take exactly these four parameters.
template<bool (ShaderVariantCollection::*Change)(Shader*, int, const core::string*, size_t)>
bool ChangeVariant(MonoObject* self, MonoObject* shader, int passType, MonoArray* keywords)
{
    ShaderVariantCollection& collection = Self(self);
    // Owns the strings behind the pointer and count passed on below, so that pointer is good only
    // until this function returns. A null keyword array arrives as a count of 0.
    std::vector<core::string> names;
    StringScriptingToVector(keywords, names);
    return (collection.*Change)(ShaderOf(shader), passType, names.data(), names.size());
}

// Kept apart from ChangeVariant because the lookup runs on a const collection, and a pointer to a
// const member function does not fit that template's parameter.
bool ShaderVariantCollection_ContainsInternal(MonoObject* self, MonoObject* shader, int passType, MonoArray* keywords)
{
    const ShaderVariantCollection& collection = Self(self);
    std::vector<core::string> names;
    StringScriptingToVector(keywords, names);
    return collection.ContainsVariant(ShaderOf(shader), passType, names.data(), names.size());
}

void ShaderVariantCollection_Clear(MonoObject* self)
{
    Self(self).ClearVariants();
}
bool ShaderVariantCollection_get_isWarmedUp(MonoObject* self)
{
    return Self(self).IsWarmedUp();
}
void ShaderVariantCollection_WarmUp(MonoObject* self)
{
    Self(self).WarmupShaders();
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

using C = ShaderVariantCollection;

// The nested class's call, then the collection's, after the shader and material calls.
const char* const s_ShaderVariantCollection_IcallNames[] = {
    "TavloEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant",
    "TavloEngine.ShaderVariantCollection::Internal_Create",
    "TavloEngine.ShaderVariantCollection::get_shaderCount",
    "TavloEngine.ShaderVariantCollection::get_variantCount",
    "TavloEngine.ShaderVariantCollection::AddInternal",
    "TavloEngine.ShaderVariantCollection::RemoveInternal",
    "TavloEngine.ShaderVariantCollection::ContainsInternal",
    "TavloEngine.ShaderVariantCollection::Clear",
    "TavloEngine.ShaderVariantCollection::get_isWarmedUp",
    "TavloEngine.ShaderVariantCollection::WarmUp",
    nullptr};

// Paired with the names by index: entry 4 is AddInternal and must stay the AddVariant form, entry
// 5 RemoveInternal the RemoveVariant form.
const void* const s_ShaderVariantCollection_IcallFuncs[] = {F_(&ShaderVariant_Internal_CheckVariant),
                                                            F_(&ShaderVariantCollection_Internal_Create),
                                                            F_(&ShaderVariantCollection_get_shaderCount),
                                                            F_(&ShaderVariantCollection_get_variantCount),
                                                            F_(&ChangeVariant<&C::AddVariant>),
                                                            F_(&ChangeVariant<&C::RemoveVariant>),
                                                            F_(&ShaderVariantCollection_ContainsInternal),
                                                            F_(&ShaderVariantCollection_Clear),
                                                            F_(&ShaderVariantCollection_get_isWarmedUp),
                                                            F_(&ShaderVariantCollection_WarmUp),
                                                            nullptr};
// Compares the lengths alone, so two swapped entries still compile; the order has to be kept by
// hand.
static_assert(sizeof(s_ShaderVariantCollection_IcallNames) == sizeof(s_ShaderVariantCollection_IcallFuncs),
              "one function per name");
} // namespace

// The null in the name table ends the loop; the one in the function table is never read.
void RegisterShaderVariantCollectionInternalCalls()
{
    // A small group: registered one by one.
    for (size_t i = 0; s_ShaderVariantCollection_IcallNames[i] != nullptr; ++i)
        scripting_add_internal_call(s_ShaderVariantCollection_IcallNames[i], s_ShaderVariantCollection_IcallFuncs[i]);
}
