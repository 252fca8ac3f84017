#pragma once
// RenderSettings: the per-scene settings of everything that lights or tints a scene as a whole:
// fog, ambient light (three colours, an intensity and a spherical-harmonics probe), the skybox
// material, the default reflection, halo and flare strengths, the default spot cookie and the sun.
// The active scene's sits in manager slot 25. It draws nothing: it pushes its state into the
// device's built-in values, the shared pass context's fog keywords and properties, and the
// reflection probes, as a whole when its scene becomes active and piecewise from each setter.
// Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Cubemap;
class Light;
class Material;
class Texture2D;

class RenderSettings : public LevelGameManager
{
    TAVLO_DECLARE_OBJECT(RenderSettings, LevelGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum AmbientMode
    {
        kAmbientModeSkybox = 0,
        kAmbientModeTrilight = 1,
        kAmbientModeFlat = 3,
        kAmbientModeCustom = 4
    };
    enum FogMode
    {
        kFogUnknown = 0,
        kFogLinear = 1,
        kFogExp = 2,
        kFogExp2 = 3
    };
    enum DefaultReflectionMode
    {
        kDefaultReflectionModeSkybox = 0,
        kDefaultReflectionModeCustom = 1
    };
    enum LightsUpdateType
    {
        kUpdateHalosAndFlares = 0,
        kUpdateHalos = 1,
        kUpdateFlares = 2
    };

    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderSettings() override { ThreadedCleanup(); }

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    // Applies itself at once when awakened at run time (mode 0) as the context's manager.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pushes all state: default light properties, the spot cookie, the final probe, fog, halo
    // texture, the lights' halos and flares, the default reflection and the indirect specular.
    void UpdateGlobalState();

    // ---- fog
    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog);
    void SetUseFogNoDirty(bool fog);
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode);
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color);
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density);
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start);
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end);
    void ApplyFogParams() const;
    // 1 - e^-(density * distance)^2 whatever the mode; 0 without fog.
    float CalcFogFactor(float distance) const;
    static float CalcFogFactor(float density, float distance);

    // ---- ambient
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    void SetAmbientSkyColor(const ColorRGBAf& color);
    void SetAmbientEquatorColor(const ColorRGBAf& color);
    void SetAmbientGroundColor(const ColorRGBAf& color);
    void SetAmbientLightOld(const ColorRGBAf& color);
    int GetAmbientMode() const { return m_AmbientMode; }
    void SetAmbientMode(int mode);
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    void SetAmbientIntensity(float intensity);
    // Copies the probe when a coefficient differs by more than 1e-5.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    void CalculateAmbientProbeFromSkybox();
    void UpdateFinalAmbientProbe();
    void SetupAmbient() const;
    ColorRGBAf GetFlatAmbientColor() const { return m_AmbientSkyColor; }
    ColorRGBAf GetFFAmbientDeviceColor() const;

    // ---- skybox and reflections
    Material* GetSkyboxMaterial() const;
    void SetSkyboxMaterial(Material* material);
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    void SetDefaultReflectionMode(int mode);
    Cubemap* GetCustomReflection() const;
    void SetCustomReflection(Cubemap* cubemap);
    Cubemap* GetGeneratedSkyboxReflection() const;
    void SetGeneratedSkyboxReflection(Cubemap* cubemap);
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    void SetReflectionIntensity(float intensity);
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    void SetReflectionBounces(int bounces);
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    void SetDefaultReflectionResolution(int resolution);
    void UpdateDefaultReflection();
    void UpdateIndirectSpecularColor();
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    void CleanupGeneratedSkyboxReflection(const char*);

    // ---- halo, flare, cookie, sun
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength);
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength);
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed);
    void ApplyLightChanges(int type);
    void ApplyHaloTexture() const;
    Texture2D* GetDefaultSpotCookie() const;
    int GetSpotCookieInstanceID() const { return m_SpotCookie.GetInstanceID(); }
    // The stored sun when it is a live light, else the brightest directional light.
    Light* GetSun() const;
    int GetSunInstanceID() const { return m_Sun; }
    void SetSunInstanceID(int instanceID) { m_Sun = instanceID; }

protected:
    void ThreadedCleanup() {}

private:
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity = 1.0f;
    int m_AmbientMode = kAmbientModeSkybox;
    SphericalHarmonicsL2 m_FinalAmbientProbe;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int m_FogMode = kFogExp2;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity = 1.0f;
    int m_DefaultReflectionMode = kDefaultReflectionModeSkybox;
    int m_DefaultReflectionResolution = 128;
    int m_ReflectionBounces = 1;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    int m_Sun = 0; // a light's instance identifier
    ColorRGBAf m_IndirectSpecularColor;
};

// The active scene's render settings (slot 25; it must be filled), or null for the Ptr form.
RenderSettings& GetRenderSettings();
RenderSettings* GetRenderSettingsPtr();
