/*
 * Turns stored shader records into runtime shaders and decides which sub-shader serves each render
 * path. ShaderFromSerializedShader builds an IntShader with its sub-shaders, passes and programs,
 * appends those of the fallback, then drops what the device cannot run, returning null if nothing
 * is left. IntShader::PostLoad works on the survivors and derives the active index, path slots,
 * queue and batching flags from tags and LOD; it must run again after the list or the LOD limit
 * changes. Passes are reference counted, since fallbacks and borrowed passes share them between
 * sub-shaders, while a sub-shader has a single owner.
 */
#include "Runtime/Shaders/ShaderUtilities.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace Lumivex
{
const char* const kPassLightModeTypeNames[kPassTypeCount] = {
    "ALWAYS",       "VERTEX",       "VERTEXLM",        "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD",   "PREPASSBASE",
    "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",     "META",        "MOTIONVECTORS"};
// Indexed by ShaderPassType, in the same order as the names above. VERTEXLM and VERTEXLMRGBM share
// 1, FORWARDBASE and FORWARDADD share 2; a value of kRenderPathGroupCount or more means the mode
// belongs to no render-path group.
const int kPassLightModeToRenderPath[kPassTypeCount] = {6, 0, 1, 1, 2, 2, 3, 3, 6, 6, 4, 6, 5};

namespace
{
struct QueueName
{
    const char* name;
    size_t length;
    int base;
};
// Names are upper case because ParseQueueAndOffset compares them with upper-cased text. Each
// length must equal its name's character count, or the prefix test and the start of the offset
// would be wrong.
constexpr QueueName kQueues[] = {{"BACKGROUND", 10, 1000},
                                 {"GEOMETRY", 8, 2000},
                                 {"ALPHATEST", 9, 2450},
                                 {"TRANSPARENT", 11, 3000},
                                 {"OVERLAY", 7, 4000}};

// -1 when the tag is absent.
int FindTag(const SerializedTagMap& tags, int tag)
{
    const auto found = tags.tags.find(tag);
    return found != tags.tags.end() ? found->second : -1;
}

bool TagHasValue(const SerializedTagMap& tags, const char* tag, const char* value)
{
    // Tag values share the case-insensitive registry: equal ids are equal names.
    const int found = FindTag(tags, shadertag::GetShaderTagID(tag));
    // The test for found >= 0 keeps an absent tag from matching: before the registry starts, both
    // ids are -1 and would compare equal.
    return found >= 0 && found == shadertag::GetShaderTagID(value);
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        c = ToUpper(c);
    return text;
}

// The part must be given in upper case, as only the stored text is converted. This is a substring
// test, so a value listing several options matches each of them.
bool TagValueContains(const SerializedTagMap& tags, const char* tag, const char* part)
{
    const int found = FindTag(tags, shadertag::GetShaderTagID(tag));
    return found >= 0 && UpperAscii(shadertag::GetShaderTagName(found)).find(part) != std::string::npos;
}

bool HasRenderPathGroup(ShaderPassType mode)
{
    return kPassLightModeToRenderPath[mode] < kRenderPathGroupCount;
}

const char* OwnerName(const Shader* owner)
{
    return owner != nullptr ? owner->GetName() : "Unknown";
}

// Leaves queue as the caller set it when the tag is absent or cannot be parsed, so callers store
// their default first: -1 for a sub-shader, 2000 for a shader.
void ParseQueueTag(const SerializedTagMap& tags, const Shader* owner, int& queue)
{
    const int value = FindTag(tags, shadertag::GetShaderTagID("QUEUE"));
    if (value < 0)
        return;
    const std::string name = shadertag::GetShaderTagName(value);
    if (!ParseQueueAndOffset(name.c_str(), queue))
        ErrorStringObject(Format("Shader %s uses undefined Queue: '%s'", OwnerName(owner), name.c_str()).c_str(),
                          owner != nullptr ? owner->GetInstanceID() : 0);
}
} // namespace

// Accepts a queue name alone or followed by a signed decimal offset, in any letter case:
// "Geometry" gives 2000, "Geometry+10" gives 2010 and "Transparent-1" gives 2999. Null, empty or
// unknown text returns false with queue untouched.
bool ParseQueueAndOffset(const char* text, int& queue)
{
    const std::string upper = UpperAscii(text != nullptr ? text : "");
    for (const QueueName& entry : kQueues)
    {
        if (upper.size() < entry.length || upper.compare(0, entry.length, entry.name) != 0)
            continue;
        if (upper.size() == entry.length)
        {
            queue = entry.base;
            return true;
        }
        const char* start = upper.c_str() + entry.length;
        char* end = nullptr;
        const long offset = std::strtol(start, &end, 10);
        // strtol leaves end at start when no number follows, as in "GeometryFoo", and the entry is
        // then passed over. Text after a number is ignored.
        if (end != start)
        {
            queue = entry.base + int(offset);
            return true;
        }
    }
    return false;
}

int FindLightModePass(const SubShader& subShader, const char* passType)
{
    for (int i = 0; i < subShader.GetValidPassCount(); ++i)
        if (IntShader::PassHasLightMode(*subShader.GetPass(i), passType))
            return i;
    return -1;
}

// ---- Pass ----

Pass::~Pass() = default;

Pass* Pass::CreateFromSerializedPass(const SerializedPass& stored, Shader* owner)
{
    const int lightModeTag = shadertag::GetShaderTagID("LightMode");
    if (!GetGraphicsCaps().hasDeferredShading &&
        FindTag(stored.m_State.m_Tags, lightModeTag) == shadertag::GetShaderTagID("Deferred"))
        return nullptr;
    Pass* pass = TAVLO_NEW(Pass, kMemShader)(kPassTypeNormal);
    pass->m_Tags = stored.m_State.m_Tags;
    // A pass with lighting on and no LightMode counts as Vertex, so later mode lookups and support
    // checks find a tag. A stored LightMode is left alone.
    if (stored.m_State.lighting && FindTag(pass->m_Tags, lightModeTag) < 0)
        pass->m_Tags.tags[lightModeTag] = shadertag::GetShaderTagID("Vertex");
    pass->m_HasInstancingVariant = stored.m_HasInstancingVariant;
    pass->m_Name = stored.m_State.m_Name;
    pass->m_State.FromSerializedShaderState(stored.m_State, pass->m_PropertyNames);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if ((stored.m_ProgramMask & (1u << stage)) == 0)
            continue;
        const std::vector<SerializedSubProgram>& records = stored.m_Programs[stage].m_SubPrograms;
        Program* program = new Program(int(records.size()), stage);
        program->SetGpuProgramID(stored.m_State.gpuProgramID);
        bool first = true;
        for (const SerializedSubProgram& record : records)
        {
            SubProgram* subProgram = SubProgram::CreateFromSerializedSubProgram(record, &pass->m_PropertyNames, owner);
            if (subProgram == nullptr)
                continue;
            // One variant per stage is made at load; the rest on their first match.
            if (first)
                subProgram->EnsureCompiled();
            // Cleared only after a variant was really made, so null records at the head of the
            // list do not use up the one early compile.
            first = false;
            program->AddSubProgram(subProgram);
        }
        // The state keeps its own reference on a supported program; an unused one goes here.
        pass->m_State.SetProgram(stage, program, owner);
        program->Release();
    }
    pass->m_State.RemoveUnsupportedPrograms(owner);
    return pass;
}

Pass* Pass::CreateFromSerializedGrabPass(const SerializedPass& stored)
{
    Pass* pass = TAVLO_NEW(Pass, kMemShader)(kPassTypeGrab);
    pass->m_Name = stored.m_Name;
    pass->m_Tags = stored.m_Tags;
    if (!stored.m_TextureName.empty())
        pass->m_TextureName = FastPropertyName(stored.m_TextureName.c_str()).index;
    return pass;
}

void Pass::Release()
{
    if (--m_RefCount == 0)
    {
        Pass* self = this;
        TAVLO_DELETE(self, kMemShader);
    }
}

// Derives the light mode and pass flags from the tags. IsSubShaderSupported calls it before it
// reads the mode, because GetLightMode does not reflect the LightMode tag until this has run.
void Pass::SetupPassOptions()
{
    m_LightMode = kPassAlways;
    const int value = FindTag(m_Tags, shadertag::GetShaderTagID("LIGHTMODE"));
    if (value >= 0)
    {
        const std::string name = shadertag::GetShaderTagName(value);
        int mode = 0;
        // The position in the name table is the enum value: "ForwardAdd" stops at 5. Running off
        // the end means an unknown name, which is logged and leaves the pass at kPassAlways.
        while (mode < kPassTypeCount && StrICmp(name.c_str(), kPassLightModeTypeNames[mode]) != 0)
            ++mode;
        if (mode < kPassTypeCount)
            m_LightMode = ShaderPassType(mode);
        else
            ErrorString(("Invalid lightMode: " + name).c_str());
    }
    m_PassFlags = 0;
    if (TagValueContains(m_Tags, "REQUIREOPTIONS", "SOFTVEGETATION"))
        m_PassFlags |= 1;
    if (TagValueContains(m_Tags, "PASSFLAGS", "ONLYDIRECTIONAL"))
        m_PassFlags |= 2;
}

// A grab pass only needs npotRT above 0. A normal pass needs programs for stages 1 and 2 and then
// a supported state; a missing vertex program is reported ahead of a missing fragment one.
bool Pass::IsPassSupported(const char* shaderName) const
{
    if (m_Type == kPassTypeUse)
        return false;
    if (m_Type == kPassTypeGrab)
        return GetGraphicsCaps().npotRT > 0;
    const char* missing = GetProgram(1) == nullptr ? "vertex" : GetProgram(2) == nullptr ? "fragment" : nullptr;
    if (missing == nullptr)
        return m_State.IsShaderStateSupported();
    printf_console("WARNING: Shader ");
    printf_console("Unsupported: '%s' - Pass '%s' has no %s shader\n", shaderName, m_Name.c_str(), missing);
    return false;
}

// ---- SubShader ----

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// Takes over the caller's reference without retaining; the destructor or RemovePassAt gives it
// back. The first shadow caster added sets the index.
void SubShader::AddPass(Pass* pass)
{
    m_Passes.push_back(pass);
    if (m_ShadowCasterPassIndex < 0 && IntShader::PassHasLightMode(*pass, "SHADOWCASTER"))
        m_ShadowCasterPassIndex = int(m_Passes.size()) - 1;
}

void SubShader::RemovePassAt(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + long(index));
}

SubShader* SubShader::CreateFromSerializedSubShader(const SerializedSubShader& stored,
                                                    std::vector<PPtr<Shader>>& dependencies, bool isBaked,
                                                    Shader* owner)
{
    SubShader* subShader = TAVLO_NEW(SubShader, kMemShader)();
    subShader->m_Passes.reserve(stored.m_Passes.size());
    for (const SerializedPass& storedPass : stored.m_Passes)
    {
        if (storedPass.m_Type == kPassTypeNormal)
        {
            if (Pass* pass = Pass::CreateFromSerializedPass(storedPass, owner))
                subShader->AddPass(pass);
        }
        else if (storedPass.m_Type == kPassTypeGrab)
            subShader->AddPass(Pass::CreateFromSerializedGrabPass(storedPass));
        else if (storedPass.m_Type == kPassTypeUse)
        {
            // "Shader/Name/PASS": the shader's name may be any length, so it is copied, never
            // held in a fixed buffer.
            const std::string useName(storedPass.m_UseName.c_str(), storedPass.m_UseName.size());
            // The last slash splits the name: "Lumi/Lit/DEPTH" gives shader "Lumi/Lit" and pass
            // "DEPTH". A name with no slash, or with its only slash at the start, borrows nothing.
            const size_t slash = useName.rfind('/');
            std::vector<Pass*> borrowed;
            if (slash != std::string::npos && slash != 0)
            {
                const std::string shaderName = useName.substr(0, slash);
                Shader* other = FindLumivexShader(shaderName.c_str(), dependencies, isBaked);
                // A shader without a runtime form or without sub-shaders has no pass to lend.
                IntShader* form = other != nullptr ? other->GetLumivexShader() : nullptr;
                // Only the lender's first sub-shader is searched. FindNamedPasses retains each
                // match, so AddPass below can take the references over and the pass can outlive
                // the other shader.
                if (form != nullptr && form->GetSubShaderCount() > 0)
                    form->GetSubShader(0).FindNamedPasses(TavloStr(useName.c_str() + slash + 1), borrowed);
            }
            // A failed borrow drops the whole sub-shader; deleting it also releases the passes
            // added so far.
            if (borrowed.empty())
            {
                TAVLO_DELETE(subShader, kMemShader);
                return nullptr;
            }
            for (Pass* pass : borrowed)
                subShader->AddPass(pass);
        }
    }
    subShader->m_Tags = stored.m_Tags;
    subShader->m_LOD = stored.m_LOD;
    return subShader;
}

// Shares the passes instead of cloning them, with one extra reference per pass so that either
// sub-shader may be deleted first. The queue and render-path mask are not copied; PostLoad works
// them out for the copy.
SubShader* SubShader::CreateFromSubShader(const SubShader& source)
{
    SubShader* copy = TAVLO_NEW(SubShader, kMemShader)();
    copy->m_Passes = source.m_Passes;
    for (Pass* pass : copy->m_Passes)
        pass->Retain();
    copy->m_Tags = source.m_Tags;
    copy->m_LOD = source.m_LOD;
    copy->m_CastsShadows = source.m_CastsShadows;
    copy->m_ShadowCasterPassIndex = source.m_ShadowCasterPassIndex;
    return copy;
}

// Letter case counts here, unlike in tags. Each match carries a reference that the caller must
// hand on or release.
void SubShader::FindNamedPasses(const TavloStr& name, std::vector<Pass*>& out) const
{
    for (Pass* pass : m_Passes)
        if (pass->GetName().size() == name.size() &&
            std::memcmp(pass->GetName().c_str(), name.c_str(), name.size()) == 0)
        {
            pass->Retain();
            out.push_back(pass);
        }
}

// Trims unsupported passes and returns whether the sub-shader can still be used. It changes the
// object: the first sweep removes failing passes, the second removes passes tied to them. A false
// return can leave the list partly trimmed, so the caller must take the sub-shader out of use.
bool SubShader::IsSubShaderSupported(const char* shaderName)
{
    if (!m_Supported)
        return false;
    bool removedAny = false;
    bool removedModes[kPassTypeCount] = {};
    bool removedGroups[kRenderPathGroupCount] = {};
    const int lightModeTag = shadertag::GetShaderTagID("LIGHTMODE");
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass& pass = *m_Passes[i];
        pass.SetupPassOptions();
        if (pass.IsPassSupported(shaderName))
        {
            ++i;
            continue;
        }
        const int mode = FindTag(pass.GetTags(), lightModeTag);
        // A pass without a LightMode tag is not optional, so its failure fails the whole
        // sub-shader; the same holds for the three Vertex modes below.
        if (mode < 0)
            return false;
        if (mode == shadertag::GetShaderTagID("Vertex") || mode == shadertag::GetShaderTagID("VertexLM") ||
            mode == shadertag::GetShaderTagID("VertexLMRGBM"))
            return false;
        // Recorded before RemovePassAt, which may delete the pass. The index stays put after a
        // removal, since the next pass has moved into that slot.
        removedModes[pass.GetLightMode()] = true;
        if (HasRenderPathGroup(pass.GetLightMode()))
            removedGroups[kPassLightModeToRenderPath[pass.GetLightMode()]] = true;
        removedAny = true;
        RemovePassAt(i);
    }
    if (removedAny)
    {
        for (size_t i = 0; i < m_Passes.size();)
        {
            const ShaderPassType mode = m_Passes[i]->GetLightMode();
            // Passes of one render path are lost together: FORWARDBASE and FORWARDADD share a
            // table value, so losing one also removes the other. A mode outside the groups goes
            // only when that same mode failed, and testing HasRenderPathGroup first keeps the
            // array index in range.
            if (removedModes[mode] || (HasRenderPathGroup(mode) && removedGroups[kPassLightModeToRenderPath[mode]]))
                RemovePassAt(i);
            else
                ++i;
        }
        // Removals shift positions, so a known index is looked up again; it becomes -1 if no
        // shadow caster is left.
        if (m_ShadowCasterPassIndex >= 0)
            m_ShadowCasterPassIndex = FindLightModePass(*this, "SHADOWCASTER");
    }
    if (!m_Passes.empty())
        return true;
    printf_console("WARNING: Shader ");
    printf_console("Unsupported: '%s' - All passes removed\n", shaderName);
    return false;
}

// Reads light modes and flags that SetupPassOptions must already have set. The mask and the
// forward flags start from zero on each call, as this runs again whenever the sub-shader list or
// the LOD limit changes.
void SubShader::PostLoad(Shader* owner)
{
    m_RenderPathMask = 0;
    m_HasForwardAddPass = m_ForwardBaseOnlyDirectional = m_SupportsFullForwardShadows = false;
    bool hasAlways = false;
    const int shadowSupportTag = shadertag::GetShaderTagID("SHADOWSUPPORT");
    for (Pass* pass : m_Passes)
    {
        const ShaderPassType mode = pass->GetLightMode();
        if (HasRenderPathGroup(mode))
            m_RenderPathMask |= 1u << kPassLightModeToRenderPath[mode];
        // 0xD covers groups 0, 2 and 3. Group 1, the VERTEXLM modes, does not count as lighting by
        // itself.
        if ((m_RenderPathMask & 0xDu) != 0)
            m_HasLightingPasses = true;
        if (mode == kPassForwardBase && (pass->GetPassFlags() & 2) != 0)
            m_ForwardBaseOnlyDirectional = true;
        if (mode == kPassForwardAdd)
        {
            m_HasForwardAddPass = true;
            bool shadowVariants = false;
            for (int stage = 0; stage < kShaderTypeCount; ++stage)
                shadowVariants = shadowVariants ||
                                 (pass->GetProgram(stage) != nullptr && pass->GetProgram(stage)->GetSupportsShadows());
            if (shadowVariants || FindTag(pass->GetTags(), shadowSupportTag) >= 0)
                m_SupportsFullForwardShadows = true;
        }
        hasAlways = hasAlways || mode == kPassAlways;
    }
    // With no grouped mode but an Always pass, the sub-shader is offered for groups 0 and 2 (1 + 4
    // = 5). Doing this after the loop keeps the default from setting m_HasLightingPasses.
    if (hasAlways && m_RenderPathMask == 0)
        m_RenderPathMask = 5;
    m_ShadowCasterPassIndex = FindLightModePass(*this, "SHADOWCASTER");
    if (TagHasValue(m_Tags, "FORCENOSHADOWCASTING", "true"))
        m_CastsShadows = false;
    // -1 tells GetRenderQueue that this sub-shader has no queue of its own.
    m_Queue = -1;
    ParseQueueTag(m_Tags, owner, m_Queue);
}

// ---- IntShader ----

IntShader::~IntShader()
{
    // Also frees sub-shaders that RemoveUnsupportedSubShaders set aside earlier; the loop then
    // deletes those still in use.
    DeleteUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        TAVLO_DELETE(subShader, kMemShader);
    if (m_DefaultProperties != nullptr)
        TAVLO_DELETE(m_DefaultProperties, kMemShader);
}

namespace
{
// Vectors, floats and ranges are marked as gamma space only when this bit (value 32) is set in the
// property's flags; colours are marked regardless.
constexpr uint32_t kPropertyGammaFlag = 1u << 5;

ShaderPropertySheet* BuildDefaultProperties(const SerializedProperties& declared)
{
    ShaderPropertySheet* sheet = TAVLO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const SerializedProperty& property : declared.m_Props)
    {
        const FastPropertyName id(property.m_Name.c_str());
        const uint32_t gamma =
            (property.m_Flags & kPropertyGammaFlag) != 0 ? uint32_t(ShaderPropertySheet::kSetFlagGammaSpace) : 0u;
        const Vector4f value(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2],
                             property.m_DefValue[3]);
        switch (property.m_Type)
        {
        case SerializedProperty::kColor:
            sheet->SetVector(id, value, ShaderPropertySheet::kSetFlagGammaSpace);
            break;
        case SerializedProperty::kVector:
            sheet->SetVector(id, value, gamma);
            break;
        case SerializedProperty::kFloat:
        case SerializedProperty::kRange:
            sheet->SetFloat(id, property.m_DefValue[0], gamma);
            break;
        case SerializedProperty::kTexture:
            sheet->AddTextureFromInfo(id, &property.m_DefTexture);
            break;
        default:
            break;
        }
    }
    return sheet;
}
} // namespace

ShaderPropertySheet* IntShader::CreatePropertySheet(MemLabelIdentifier label) const
{
    return TAVLO_NEW(ShaderPropertySheet, kMemShader)(label, *m_DefaultProperties);
}

void IntShader::CreateStateBlocksForKey(uint32_t key, const ShaderPropertySheet& local,
                                        const ShaderPropertySheet& global)
{
    for (SubShader* subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetValidPassCount(); ++i)
            subShader->GetPass(i)->GetState().AddDeviceStates(key, local, global);
}

bool IntShader::PassHasLightMode(const Pass& pass, const char* passType)
{
    const int value = FindTag(pass.GetTags(), shadertag::GetShaderTagID("LIGHTMODE"));
    return value >= 0 && StrICmp(shadertag::GetShaderTagName(value).c_str(), passType) == 0;
}

// Own sub-shaders go in before the fallback's, because selection in PostLoad takes the first
// match. LinkShader comes last, as it checks both kinds against the device and reads the default
// properties built here.
IntShader* IntShader::CreateFromSerializedShader(const SerializedShader& stored,
                                                 std::vector<PPtr<Shader>>& dependencies, bool isBaked, Shader* owner)
{
    if (!isBaked)
        dependencies.clear();
    IntShader* shader = TAVLO_NEW(IntShader, kMemShader)();
    // A shader that names itself as fallback keeps an empty fallback name, so ResolveFallback
    // returns at once and does not look the shader up while it is still being built.
    if (stored.m_FallbackName != stored.m_Name)
        shader->m_FallbackName = stored.m_FallbackName;
    shader->m_Name = stored.m_Name;
    shader->m_CustomEditorName = stored.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : stored.m_Dependencies)
        shader->m_NamedDependencies.emplace_back(dependency.from, dependency.to);
    shader->m_DefaultProperties = BuildDefaultProperties(stored.m_PropInfo);
    shader->m_SubShaders.reserve(stored.m_SubShaders.size());
    for (const SerializedSubShader& storedSubShader : stored.m_SubShaders)
        if (SubShader* subShader =
                SubShader::CreateFromSerializedSubShader(storedSubShader, dependencies, isBaked, owner))
            shader->m_SubShaders.push_back(subShader);
    shader->ResolveFallback(stored, dependencies, isBaked);
    shader->LinkShader(stored, dependencies, isBaked);
    return shader;
}

// A fallback that is not found or has no runtime form is logged but not fatal: the shader goes on
// with its own sub-shaders.
void IntShader::ResolveFallback(const SerializedShader& stored, std::vector<PPtr<Shader>>& dependencies, bool isBaked)
{
    if (m_FallbackName.empty())
        return;
    Shader* fallback = FindLumivexShader(m_FallbackName.c_str(), dependencies, isBaked);
    if (fallback == nullptr)
    {
        printf_console("Shader '%s': fallback shader '%s' not found\n", stored.m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    const IntShader* form = fallback->GetLumivexShader();
    if (form == nullptr)
    {
        printf_console("Shader '%s': failed to set fallback shader '%s'\n", stored.m_Name.c_str(),
                       m_FallbackName.c_str());
        return;
    }
    m_SubShaders.reserve(m_SubShaders.size() + form->m_SubShaders.size());
    for (const SubShader* subShader : form->m_SubShaders)
        m_SubShaders.push_back(SubShader::CreateFromSubShader(*subShader));
}

void IntShader::LinkShader(const SerializedShader& stored, std::vector<PPtr<Shader>>& dependencies, bool isBaked)
{
    for (const auto& [from, to] : m_NamedDependencies)
        if (FindLumivexShader(to.c_str(), dependencies, isBaked) == nullptr)
            printf_console("Shader '%s': dependency '%s' shader '%s' not found\n", stored.m_Name.c_str(), from.c_str(),
                           to.c_str());
    // Unsupported sub-shaders go first, so that only passes still in use add their properties to
    // m_PropsAffectingStateBlocks.
    DeleteUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetValidPassCount(); ++i)
            subShader->GetPass(i)->GetState().FindPropsAffectingStateBlocks(*m_DefaultProperties,
                                                                            m_PropsAffectingStateBlocks);
}

void IntShader::MoveUnsupportedSubShaders()
{
    // Walking from the end keeps the indices still to visit valid after an erase. The remaining
    // sub-shaders keep their order, on which selection depends.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
        if (!m_SubShaders[i]->IsSubShaderSupported(m_Name.c_str()))
        {
            m_RemovedSubShaders.push_back(m_SubShaders[i]);
            m_SubShaders.erase(m_SubShaders.begin() + long(i));
        }
}

void IntShader::RemoveUnsupportedSubShaders(IntShader& shader)
{
    shader.MoveUnsupportedSubShaders();
    // Erased entries shift the indices, so the active index and path slots are worked out again.
    // With no owner, a bad queue tag is reported under the name Unknown.
    if (!shader.m_SubShaders.empty())
        PostLoad(nullptr, shader);
}

void IntShader::DeleteUnsupportedSubShaders()
{
    MoveUnsupportedSubShaders();
    for (SubShader* subShader : m_RemovedSubShaders)
        TAVLO_DELETE(subShader, kMemShader);
    m_RemovedSubShaders.clear();
}

const char* IntShader::GetDependency(const char* name) const
{
    for (const auto& [from, to] : m_NamedDependencies)
        if (from == name)
            return to.c_str();
    return nullptr;
}

int IntShader::GetRenderQueue(int subShaderIndex) const
{
    const int own = m_SubShaders[size_t(subShaderIndex)]->GetQueue();
    // The shader-wide queue, taken from the active sub-shader's tag or 2000 by default, stands in
    // when the sub-shader has no valid queue.
    return own != -1 ? own : m_Queue;
}

// With currentOnly just the active sub-shader is asked; otherwise the first one that has the tag
// wins.
int IntShader::GetTag(int tag, bool currentOnly) const
{
    if (currentOnly)
        return m_SubShaders.empty() ? -1 : FindTag(m_SubShaders[size_t(m_ActiveSubShaderIndex)]->GetTags(), tag);
    for (const SubShader* subShader : m_SubShaders)
        if (const int value = FindTag(subShader->GetTags(), tag); value >= 0)
            return value;
    return -1;
}

void IntShader::SetMaximumShaderLOD(Shader* owner, IntShader& shader, int lod)
{
    if (lod == shader.m_MaximumLOD)
        return;
    shader.m_MaximumLOD = lod;
    PostLoad(owner, shader);
}

void IntShader::PostLoad(Shader* owner, IntShader& shader)
{
    shader.m_HasLightingPasses = false;
    for (SubShader* subShader : shader.m_SubShaders)
    {
        subShader->PostLoad(owner);
        shader.m_HasLightingPasses = shader.m_HasLightingPasses || subShader->GetHasLightingPasses();
    }
    // A shader limit of -1 means it has none of its own, so the global one applies.
    const int lod = shader.m_MaximumLOD != -1 ? shader.m_MaximumLOD : g_GlobalMaximumShaderLOD;
    const auto eligible = [lod](const SubShader& s) { return s.GetValidPassCount() > 0 && s.GetLOD() <= lod; };

    // The first eligible sub-shader in list order wins, not the one with the closest LOD: with
    // LODs 600, 300 and 100 and a limit of 400, index 1 is chosen. Index 0 stays if none is
    // eligible.
    shader.m_ActiveSubShaderIndex = 0;
    for (size_t i = 0; i < shader.m_SubShaders.size(); ++i)
        if (eligible(*shader.m_SubShaders[i]))
        {
            shader.m_ActiveSubShaderIndex = int(i);
            break;
        }
    int* slots = shader.m_SubShaderForRenderPath;
    // Each slot gets the index of the first eligible sub-shader whose mask has that group's bit,
    // or -1. The loop after this one then clears later groups: slots 0, -1, 1 become 0, -1, -1,
    // because group 0 is already offered at index 0. Groups 0 and 1 are left as found.
    for (int group = 0; group < kRenderPathGroupCount; ++group)
    {
        slots[group] = -1;
        for (size_t i = 0; i < shader.m_SubShaders.size(); ++i)
            if (eligible(*shader.m_SubShaders[i]) && (shader.m_SubShaders[i]->GetRenderPathMask() & (1u << group)) != 0)
            {
                slots[group] = int(i);
                break;
            }
    }
    // A later path is only offered by a sub-shader no later than the first one offering an earlier path.
    for (int group = 2; group < kRenderPathGroupCount; ++group)
        for (int earlier = 0; earlier < group && slots[group] >= 0; ++earlier)
            if (slots[earlier] >= 0 && slots[earlier] < slots[group])
                slots[group] = -1;

    // Defaults are stored before the empty check, so a shader without sub-shaders still has
    // defined values; for it, the active index used below would be out of range.
    shader.m_Queue = 2000;
    shader.m_IgnoreProjector = false;
    shader.m_DisableBatching = 0;
    if (shader.m_SubShaders.empty())
        return;
    const SerializedTagMap& tags = shader.m_SubShaders[size_t(shader.m_ActiveSubShaderIndex)]->GetTags();
    ParseQueueTag(tags, owner, shader.m_Queue);
    shader.m_IgnoreProjector = TagHasValue(tags, "IGNOREPROJECTOR", "true");
    shader.m_DisableBatching = TagHasValue(tags, "DisableBatching", "true")        ? 1u
                               : TagHasValue(tags, "DisableBatching", "LodFading") ? 2u
                                                                                   : 0u;
}

IntShader* ShaderFromSerializedShader(const SerializedShader& stored, std::vector<PPtr<Shader>>& dependencies,
                                      bool isBaked, Shader* owner)
{
    IntShader* shader = IntShader::CreateFromSerializedShader(stored, dependencies, isBaked, owner);
    // The count includes the fallback's sub-shaders and excludes the unsupported ones, so zero
    // means nothing in either shader can run on this device.
    if (shader->GetSubShaderCount() > 0)
        return shader;
    if (!stored.m_DisableNoSubshadersMessage)
    {
        // A line of its own that names the shader: the default-shader warning follows it.
        const char* name = !stored.m_Name.empty() ? stored.m_Name.c_str() : Shader::GetReportName(owner);
        printf_console("ERROR: Shader ");
        printf_console("'%s' - Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n",
                       name);
    }
    TAVLO_DELETE(shader, kMemShader);
    return nullptr;
}
} // namespace Lumivex
