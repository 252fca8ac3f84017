#pragma once
// GraphicsSettings: the project-wide graphics settings, the global game manager of manager-context
// slot 6. It names the shader of each built-in rendering effect and whether the effect is on, the
// rendering path and cascade choice of each graphics tier, the shaders the game always ships, the
// shader variant collections warmed up when the graphics start, and the sprites' default material.
// Its class start-up starts the render manager's class. Main thread.
#include <vector>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class Shader;

// One built-in effect: its shader and whether it is on.
struct BuiltinShaderSettings
{
    enum BuiltinShaderMode : int
    {
        kBuiltinShaderDisabled = 0,
        kBuiltinShaderBuiltin = 1,
    };

    PPtr<Shader> m_Shader;
    int m_Mode = kBuiltinShaderBuiltin; // 0 off; any other value on, using m_Shader

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Makes *material a material of this effect's shader when the shader resolves and its active
    // sub-shader has at least passCount passes (an existing material is re-pointed to the shader;
    // otherwise one is created). Otherwise *material is left as it is; too few passes is logged.
    // The mode is not looked at.
    void CreateMaterialIfNeeded(Material** material, int passCount) const;
};

// The settings of one graphics tier.
struct TierGraphicsSettings
{
    int renderingPath = 0; // a camera rendering path
    bool useCascadedShadowMaps = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A reference to a shader variant collection by instance identifier (the graphics settings do not
// include the shader code).
struct ShaderVariantCollectionReference
{
    int instanceID = 0;

    static const char* GetTypeString() { return "PPtr<ShaderVariantCollection>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class GraphicsSettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(GraphicsSettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 9,
        kTierCount = 3
    };
    enum BuiltinShaderType : int
    {
        kDeferredShading = 0,
        kDeferredReflections = 1,
        kLegacyDeferredLighting = 2,
        kScreenSpaceShadows = 3,
        kDepthNormals = 4,
        kMotionVectors = 5,
        kLightHalo = 6,
        kLensFlare = 7,
    };
    enum BuiltinMaterialType : int
    {
        kSpritesDefaultMaterial = 0,
    };

    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode) override {}
    // Every effect on and every tier at rendering path 0 without cascades; shader references, the
    // arrays and the sprite material stay.
    void SmartReset() override;

    // The stored form, version 9; depth-normals is stored before motion vectors.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The settings of one effect type; an unknown type gives the deferred shading settings.
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int type) const;
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    // The sprites' default material for type 0; an empty reference for any other type.
    PPtr<Material> GetBuiltinMaterial(int type) const;
    void SetSpritesDefaultMaterial(const PPtr<Material>& material) { m_SpritesDefaultMaterial = material; }

    // Tier 0, 1 or 2 (a tier out of range is clamped).
    const TierGraphicsSettings& GetTierSettings(int tier) const;
    TierGraphicsSettings& GetTierSettings(int tier);
    // The settings of the running device's active tier.
    const TierGraphicsSettings& GetCurrentTierSettings() const;

    std::vector<PPtr<Shader>>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    std::vector<ShaderVariantCollectionReference>& GetPreloadedShaders() { return m_PreloadedShaders; }

    // Warms up every preloaded collection that resolves to an object, in order; the others are
    // skipped. Each is handed to the warm-up function, which the shader code installs at start-up.
    void WarmupPreloadedShaders();
    using CollectionWarmupFunction = void (*)(Object& collection);
    static void SetCollectionWarmupFunction(CollectionWarmupFunction function);
    static CollectionWarmupFunction GetCollectionWarmupFunction();

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    std::vector<PPtr<Shader>> m_AlwaysIncludedShaders;
    std::vector<ShaderVariantCollectionReference> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    TierGraphicsSettings m_TierSettings[kTierCount];
};

// The manager of slot 6; the slot must be filled.
GraphicsSettings& GetGraphicsSettings();
// The same, or null when the slot is empty.
GraphicsSettings* GetGraphicsSettingsPtr();
