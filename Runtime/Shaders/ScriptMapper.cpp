/*
 * Finds shaders by name along two routes: through the mapper's own table, or, for a baked caller,
 * through that caller's list of dependencies. Both accept an old name as well as the current one,
 * using the fixed translation table here. FindLumivexShader joins the routes: it picks one by
 * isBaked, builds the shader when it still needs building, and on the unbaked route records it in
 * the caller's list. A baked lookup over that list can then find the same shader without the
 * mapper.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include <cstring>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Shaders/Shader.h"

TAVLO_IMPLEMENT_CLASS(ScriptMapper, "ScriptMapper", "", 94, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

namespace
{
// The transfer flag under which the table is only kept when preloading is on.
constexpr uint32_t kTransferPreloadOnly = 0x02000000u;

// One row of the translation table. Both pointers refer to string literals, so a name returned
// from a row stays valid for the whole run and is not freed by the caller.
struct BackwardsCompatShaderName
{
    const char* oldName;
    const char* currentName;
};

// Old shader names and the names those shaders have now. Leading blanks are part of the names.
constexpr BackwardsCompatShaderName kBackwardsCompatShaderNames[] = {
    {"Diffuse", "Legacy Shaders/Diffuse"},
    {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
    {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"VertexLit", "Legacy Shaders/VertexLit"},
    {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
    {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"Specular", "Legacy Shaders/Specular"},
    {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
    {"Decal", "Legacy Shaders/Decal"},
    {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
    {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
    {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
    {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
    {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
    {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
    {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
    {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
    {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
    {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
    {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
// Pins the number of rows, so a row lost or added by accident stops the build. Change the number
// together with the table.
static_assert(sizeof(kBackwardsCompatShaderNames) / sizeof(kBackwardsCompatShaderNames[0]) == 78);
} // namespace

// The cast is unchecked: the slot has to hold a ScriptMapper already. Code that can run earlier
// uses GetScriptMapperPtr and tests the result.
ScriptMapper& GetScriptMapper()
{
    return static_cast<ScriptMapper&>(GetManagerFromContext(ManagerContext::kScriptMapper));
}

// FindLumivexShader relies on the null result here to turn an early lookup into a plain miss.
ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetManagerPtrFromContext(ManagerContext::kScriptMapper));
}

ScriptMapper::~ScriptMapper() = default;

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    // The base part comes first in the stored form, and reading consumes the fields in the same
    // order, so these calls can't be rearranged without changing the format.
    Super::Transfer(transfer);
    // The in-memory preload switch decides, before the switch itself is transferred.
    if ((uint32_t(transfer.GetFlags()) & kTransferPreloadOnly) == 0 || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    // Transferred even when the table was left out. When reading, the test above has therefore
    // used the value the object held before this line, which is false on a newly constructed
    // mapper.
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

// Scans the rows in order with an exact comparison, and the first match wins. " Glossy" with its
// leading blank gives "Legacy Shaders/Specular", while "Glossy" gives null. A name that is already
// current, such as "Legacy Shaders/Diffuse", also gives null, so callers must read null as "no
// translation" and not as "no such shader".
const char* ScriptMapper::GetCurrentShaderName(const char* oldName)
{
    if (oldName == nullptr)
        return nullptr;
    for (const BackwardsCompatShaderName& row : kBackwardsCompatShaderNames)
        if (std::strcmp(row.oldName, oldName) == 0)
            return row.currentName;
    return nullptr;
}

Shader* ScriptMapper::FindShader(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The name as given goes first, so a project shader registered as plain "Diffuse" is found
    // before "Legacy Shaders/Diffuse".
    if (Shader* shader = m_Shaders.Find(TavloStr(name)))
        return shader;
    // Reached only after a miss. The translated name is looked up directly and not translated
    // again, so each row must lead straight to the final name.
    const char* current = GetCurrentShaderName(name);
    return current != nullptr ? m_Shaders.Find(TavloStr(current)) : nullptr;
}

// The key is the name the shader reports at the time of this call, so the shader needs its final
// name before it is added.
void ScriptMapper::AddShader(Shader& shader)
{
    m_Shaders.Add(TavloStr(shader.GetName()), PPtr<Shader>(&shader));
}

// Takes the name from the caller and passes the reference on without resolving it, so the shader
// object is not touched here. A null name is registered as the empty string.
void ScriptMapper::AddBuiltinShader(const char* name, PPtr<Shader> shader)
{
    m_Shaders.Add(TavloStr(name != nullptr ? name : ""), shader);
}

// Baked lookups search only the dependencies and leave the list as it is; unbaked ones ask the
// mapper and extend the list. The result is null for a null name or when nothing matches, and in
// both cases nothing is added.
Shader* FindLumivexShader(const char* name, std::vector<PPtr<Shader>>& dependencies, bool isBaked)
{
    if (name == nullptr)
        return nullptr;
    Shader* found = nullptr;
    if (isBaked)
    {
        // Translated once, ahead of the loop, since it depends only on the requested name. It is
        // null for a name without a row, hence the test before the second comparison.
        const char* current = ScriptMapper::GetCurrentShaderName(name);
        for (const PPtr<Shader>& dependency : dependencies)
        {
            // An entry with ID 0 refers to no object, so it is passed over without trying to
            // resolve it.
            if (dependency.GetInstanceID() == 0)
                continue;
            // A nonzero ID can still fail to resolve. One such entry must not end the search, as a
            // later one may match.
            Shader* shader = dependency.GetPtr();
            if (shader == nullptr)
                continue;
            // Building comes before the comparison so that the name compared is the one the shader
            // has once built. As a result, entries ahead of the match are built too.
            if (shader->GetNeedsBuild())
                shader->CreateAndPostLoad();
            // Either spelling is accepted in the same pass, so list order decides. Asked for
            // "Diffuse" with "Legacy Shaders/Diffuse" listed ahead of "Diffuse", this returns the
            // legacy one, whereas FindShader would prefer the exact name.
            if (std::strcmp(shader->GetName(), name) == 0 ||
                (current != nullptr && std::strcmp(shader->GetName(), current) == 0))
            {
                found = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
        found = mapper->FindShader(name);
    // Covers a baked search without a match, an absent mapper and a mapper that knows neither
    // name.
    if (found == nullptr)
        return nullptr;
    // Needed for the mapper route, which has not tested this yet; a baked match already went
    // through the same test in the loop.
    if (found->GetNeedsBuild())
        found->CreateAndPostLoad();
    if (!isBaked)
    {
        // Compares instance IDs, so the other entries need not be resolved. Asking twice for one
        // shader, even once by its old name and once by its current one, leaves a single entry.
        bool listed = false;
        for (const PPtr<Shader>& dependency : dependencies)
            listed = listed || dependency.GetInstanceID() == found->GetInstanceID();
        if (!listed)
            dependencies.push_back(PPtr<Shader>(found));
    }
    return found;
}
