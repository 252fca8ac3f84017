#pragma once
// The runtime shader built from a stored shader: its sub-shaders in order of preference (its own,
// then copies of its fallback's), their passes (own, borrowed from other shaders, grab passes) and
// tags, the parts the device cannot run taken out, and the post-load step that picks the active
// sub-shader and one per render path by level of detail. Building, support checks, post-load and
// pass reference counting run on the main thread.
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderState.h"

class Shader;
struct ShaderPassContext;

namespace Lumivex
{
struct SerializedShader;
struct SerializedSubShader;
struct SerializedPass;
class Program;
class SubProgram;
class GrabPasses;

// Light modes, in the order their names are matched.
enum ShaderPassType : int32_t
{
    kPassAlways = 0,
    kPassVertex,
    kPassVertexLM,
    kPassVertexLMRGBM,
    kPassForwardBase,
    kPassForwardAdd,
    kPassPrePassBase,
    kPassPrePassFinal,
    kPassShadowCaster,
    kPassShadowCollector,
    kPassDeferred,
    kPassMeta,
    kPassMotionVectors,
    kPassTypeCount
};

// Render-path groups a light mode belongs to; kRenderPathGroupNone for modes without one.
enum
{
    kRenderPathGroupCount = 6,
    kRenderPathGroupNone = 6
};
extern const char* const kPassLightModeTypeNames[kPassTypeCount];
extern const int kPassLightModeToRenderPath[kPassTypeCount];

class Pass
{
public:
    explicit Pass(int32_t type) : m_Type(type) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Null when the pass is left out (a deferred pass on a device without deferred shading).
    static Pass* CreateFromSerializedPass(const SerializedPass& stored, Shader* owner);
    static Pass* CreateFromSerializedGrabPass(const SerializedPass& stored);

    void Retain() { ++m_RefCount; }
    // Deletes the pass when the last holder lets go.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // The sub-program of every stage for the context's keywords (null where a stage has none).
    // Variants the device refuses are excluded and matching restarts, at most kMaxVariantRetries
    // times; a pass that still fails draws with the default shader's first pass (nothing when
    // there is no default shader) and its shader is queued for repair. Any thread.
    static constexpr int kMaxVariantRetries = 10;
    void FindSubProgramsToUse(const ShaderPassContext& context, Shader* shader, const SubProgram* (&out)[6]);

    // Applies the pass on the current device: a normal pass its programs, parameters and states for
    // the state key (the load-time entry when the key has none); a grab pass grabs. The vertex
    // variant's channels, or null. localSheet and outSubPrograms may be null; passIndex is unused.
    // A grab pass binds its texture into the context's sheet.
    const ChannelAssigns* ApplyPass(uint32_t stateKey, const ShaderPropertySheet* localSheet,
                                    ShaderPassContext& context, Shader* shader, int passIndex,
                                    GrabPasses* grabPasses, SubPrograms* outSubPrograms);
    // Changes whenever a value the pass's programs would receive changes; meaningful in this run only.
    uint32_t ComputePassValuesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* localSheet,
                                   const ShaderPassContext& context, Shader* shader) const;

    void SetupPassOptions();
    bool IsPassSupported(const char* shaderName) const;

    const SerializedTagMap& GetTags() const { return m_Tags; }
    const TavloStr& GetName() const { return m_Name; }
    int32_t GetType() const { return m_Type; }
    ShaderPassType GetLightMode() const { return m_LightMode; }
    uint32_t GetPassFlags() const { return m_PassFlags; }
    int GetTextureName() const { return m_TextureName; }
    bool GetHasInstancingVariant() const { return m_HasInstancingVariant; }
    // The program of a stage (1 vertex to 5 domain); null when the stage has none it can run.
    Program* GetProgram(int stage) const { return m_State.GetProgram(stage); }
    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    PropertyNamesSet& GetPropertyNames() { return m_PropertyNames; }

    // Only Release destroys a pass; holders never delete one.
    ~Pass();

private:
    ShaderPassType m_LightMode = kPassAlways;
    TavloStr m_Name;
    int32_t m_Type;
    int32_t m_RefCount = 1;
    uint32_t m_PassFlags = 0;
    SerializedTagMap m_Tags;
    int m_TextureName = -1;
    bool m_HasInstancingVariant = false;
    PropertyNamesSet m_PropertyNames;
    ShaderState m_State;
};

class SubShader
{
public:
    SubShader() = default;
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // Null when a use pass finds nothing to borrow: the whole sub-shader goes.
    static SubShader* CreateFromSerializedSubShader(const SerializedSubShader& stored,
                                                    std::vector<PPtr<Shader>>& dependencies, bool isBaked,
                                                    Shader* owner);
    // A copy sharing the source's passes (each retained once more); post-load results start cleared.
    static SubShader* CreateFromSubShader(const SubShader& source);

    // Appends, retained, every pass whose name equals name exactly.
    void FindNamedPasses(const TavloStr& name, std::vector<Pass*>& out) const;
    // May remove unsupported passes, and with them the passes of their light mode or render path.
    bool IsSubShaderSupported(const char* shaderName);
    void PostLoad(Shader* owner);

    void AddPass(Pass* pass);
    int GetValidPassCount() const { return int(m_Passes.size()); }
    Pass* GetPass(int index) const { return m_Passes[size_t(index)]; }
    const SerializedTagMap& GetTags() const { return m_Tags; }
    int GetLOD() const { return m_LOD; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    bool GetCastsShadows() const { return m_CastsShadows; }
    uint32_t GetRenderPathMask() const { return m_RenderPathMask; }
    bool GetHasForwardAddPass() const { return m_HasForwardAddPass; }
    bool GetForwardBaseOnlyDirectional() const { return m_ForwardBaseOnlyDirectional; }
    bool GetSupportsFullForwardShadows() const { return m_SupportsFullForwardShadows; }
    bool GetHasLightingPasses() const { return m_HasLightingPasses; }
    int GetQueue() const { return m_Queue; }
    // Marked by the drawing code when the device refused its render state.
    bool IsSupported() const { return m_Supported; }
    void SetSupported(bool supported) { m_Supported = supported; }

private:
    void RemovePassAt(size_t index);

    std::vector<Pass*> m_Passes;
    SerializedTagMap m_Tags;
    int m_LOD = 0;
    uint32_t m_RenderPathMask = 0;
    bool m_HasForwardAddPass = false;
    bool m_ForwardBaseOnlyDirectional = false;
    bool m_SupportsFullForwardShadows = false;
    bool m_HasLightingPasses = false;
    bool m_CastsShadows = true;
    int m_ShadowCasterPassIndex = -1;
    int m_Queue = -1;
    bool m_Supported = true;
};

class IntShader
{
public:
    IntShader() = default;
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    // Never null; may hold no sub-shader.
    static IntShader* CreateFromSerializedShader(const SerializedShader& stored,
                                                 std::vector<PPtr<Shader>>& dependencies, bool isBaked, Shader* owner);

    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    // The stored dependencies: the name a lookup asks for, and the shader name that answers it.
    std::vector<std::pair<TavloStr, TavloStr>>& GetDependencies() { return m_NamedDependencies; }
    const std::vector<std::pair<TavloStr, TavloStr>>& GetDependencies() const { return m_NamedDependencies; }
    // The shader name paired with a dependency name (exact, first match); null when none.
    const char* GetDependency(const char* name) const;
    int GetSubShaderCount() const { return int(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[size_t(index)]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShaderIndex; }
    // The sub-shader for a render-path group; -1 when none offers it.
    int GetSubShaderForRenderPath(int group) const { return m_SubShaderForRenderPath[group]; }
    // That sub-shader's own queue, else the shader's.
    int GetRenderQueue(int subShaderIndex) const;
    int GetQueue() const { return m_Queue; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    uint32_t GetDisableBatching() const { return m_DisableBatching; }
    bool GetHasLightingPasses() const { return m_HasLightingPasses; }
    // With currentOnly, the active sub-shader's value; else the first sub-shader's that has the tag.
    int GetTag(int tag, bool currentOnly) const;
    const TavloStr& GetName() const { return m_Name; }
    const TavloStr& GetFallbackName() const { return m_FallbackName; }
    // -1: the global limit applies.
    int GetMaximumShaderLOD() const { return m_MaximumLOD; }
    static void SetMaximumShaderLOD(Shader* owner, IntShader& shader, int lod);

    // Recomputes the active sub-shader, the render-path slots, queue and tag switches. owner may be null.
    static void PostLoad(Shader* owner, IntShader& shader);
    // Whether a pass's light-mode tag names the pass type (letter case ignored).
    static bool PassHasLightMode(const Pass& pass, const char* passType);
    // Takes unsupported sub-shaders out of use; they live on until DeleteUnsupportedSubShaders, as
    // draw calls may still hold their passes. The active one is chosen again.
    static void RemoveUnsupportedSubShaders(IntShader& shader);
    void DeleteUnsupportedSubShaders();

    // Every declared property with its default value; never null once built.
    const ShaderPropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    // A new sheet (the caller owns it) holding the defaults, its contents under label.
    ShaderPropertySheet* CreatePropertySheet(MemLabelIdentifier label) const;
    // Every property some pass's render state reads, in first-seen order.
    const dynamic_array<int>& GetPropsAffectingStateBlocks() const { return m_PropsAffectingStateBlocks; }
    // Makes sure every pass has device states for the key before anything draws with it. Main thread.
    void CreateStateBlocksForKey(uint32_t key, const ShaderPropertySheet& local, const ShaderPropertySheet& global);

private:
    void MoveUnsupportedSubShaders();
    void ResolveFallback(const SerializedShader& stored, std::vector<PPtr<Shader>>& dependencies, bool isBaked);
    void LinkShader(const SerializedShader& stored, std::vector<PPtr<Shader>>& dependencies, bool isBaked);

    std::vector<SubShader*> m_SubShaders;
    std::vector<SubShader*> m_RemovedSubShaders;
    int m_SubShaderForRenderPath[kRenderPathGroupCount] = {-1, -1, -1, -1, -1, -1};
    int m_ActiveSubShaderIndex = 0;
    int m_Queue = 2000;
    int m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    uint32_t m_DisableBatching = 0;
    bool m_HasLightingPasses = false;
    TavloStr m_Name;
    TavloStr m_CustomEditorName;
    TavloStr m_FallbackName;
    std::vector<std::pair<TavloStr, TavloStr>> m_NamedDependencies;
    dynamic_array<int> m_PropsAffectingStateBlocks;
    // Owned by the runtime shader alone: sheets made from it are copies.
    ShaderPropertySheet* m_DefaultProperties = nullptr;
};

// The index of the first of the sub-shader's passes whose light mode names the type; -1 when none.
int FindLightModePass(const SubShader& subShader, const char* passType);
// A queue name (letter case ignored) with an optional signed offset after it; false leaves queue alone.
bool ParseQueueAndOffset(const char* text, int& queue);

// The runtime shader, or null (with a console line unless the stored form suppresses it) when no
// sub-shader, own or fallen back to, can run.
IntShader* ShaderFromSerializedShader(const SerializedShader& stored, std::vector<PPtr<Shader>>& dependencies,
                                      bool isBaked, Shader* owner);
} // namespace Lumivex
