#include "Runtime/Objects/StrippedTypeRegistration.h"

#include "Runtime/Objects/TypeManager.h"

// The core classes, declared only: a stripped class needs its record, not its code.
class AssetBundle;
class AssetBundleManifest;
class Behaviour;
class BillboardAsset;
class BillboardRenderer;
class BuildSettings;
class CGProgram;
class Camera;
class CloudWebServicesManager;
class ComputeShader;
class Cubemap;
class CubemapArray;
class DelayedCallManager;
class DirectorPlayer;
class EditorExtension;
class EllipsoidParticleEmitter;
class Flare;
class FlareLayer;
class GUIElement;
class GUILayer;
class GUITexture;
class GameManager;
class GameObject;
class GlobalGameManager;
class GraphicsSettings;
class Halo;
class HaloLayer;
class InputManager;
class LODGroup;
class LensFlare;
class LevelGameManager;
class Light;
class LightProbeGroup;
class LightProbeProxyVolume;
class LightProbes;
class LightmapSettings;
class LineRenderer;
class MasterServerInterface;
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
class MeshParticleEmitter;
class MonoBehaviour;
class MonoManager;
class MonoScript;
class NamedObject;
class NetworkView;
class OcclusionArea;
class OcclusionCullingData;
class OcclusionPortal;
class ParticleAnimator;
class ParticleEmitter;
class ParticleRenderer;
class PlayerSettings;
class PreloadData;
class ProceduralMaterial;
class ProceduralTexture;
class Projector;
class QualitySettings;
class ReflectionProbe;
class RenderSettings;
class RenderTexture;
class Renderer;
class ResourceManager;
class RuntimeInitializeOnLoadManager;
class ScriptMapper;
class Shader;
class ShaderVariantCollection;
class SkinnedMeshRenderer;
class Skybox;
class SparseTexture;
class SpeedTreeWindAsset;
class Sprite;
class SpriteRenderer;
class SubstanceArchive;
class TagManager;
class TextAsset;
class Texture;
class Texture2D;
class Texture2DArray;
class Texture3D;
class TimeManager;
class TrailRenderer;
class Transform;
class WorldParticleCollider;
class WindZone;
namespace Tavlo
{
class Component;
}
namespace UI
{
class RectTransform;
}

template<typename T>
void RegisterStrippedTypeInfo(int persistentTypeID, const char* name, const char* classNamespace)
{
    TypeManager::Get().RegisterStrippedTypeInfo(persistentTypeID, &TypeInfoContainer<T>::rtti, name, classNamespace);
}

// One per core class, in registration order, with the persistent ID each is registered under.
template void RegisterStrippedTypeInfo<AssetBundle>(int, const char*, const char*);                    // 142
template void RegisterStrippedTypeInfo<AssetBundleManifest>(int, const char*, const char*);            // 290
template void RegisterStrippedTypeInfo<Behaviour>(int, const char*, const char*);                      // 8
template void RegisterStrippedTypeInfo<BillboardAsset>(int, const char*, const char*);                 // 226
template void RegisterStrippedTypeInfo<BillboardRenderer>(int, const char*, const char*);              // 227
template void RegisterStrippedTypeInfo<BuildSettings>(int, const char*, const char*);                  // 141
template void RegisterStrippedTypeInfo<Camera>(int, const char*, const char*);                         // 20
template void RegisterStrippedTypeInfo<ComputeShader>(int, const char*, const char*);                  // 72
template void RegisterStrippedTypeInfo<Cubemap>(int, const char*, const char*);                        // 89
template void RegisterStrippedTypeInfo<CubemapArray>(int, const char*, const char*);                   // 188
template void RegisterStrippedTypeInfo<CGProgram>(int, const char*, const char*);                      // 109
template void RegisterStrippedTypeInfo<DelayedCallManager>(int, const char*, const char*);             // 98
template void RegisterStrippedTypeInfo<DirectorPlayer>(int, const char*, const char*);                 // 320
template void RegisterStrippedTypeInfo<EditorExtension>(int, const char*, const char*);                // 18
template void RegisterStrippedTypeInfo<Flare>(int, const char*, const char*);                          // 121
template void RegisterStrippedTypeInfo<FlareLayer>(int, const char*, const char*);                     // 124
template void RegisterStrippedTypeInfo<GameObject>(int, const char*, const char*);                     // 1
template void RegisterStrippedTypeInfo<GameManager>(int, const char*, const char*);                    // 9
template void RegisterStrippedTypeInfo<GlobalGameManager>(int, const char*, const char*);              // 6
template void RegisterStrippedTypeInfo<GraphicsSettings>(int, const char*, const char*);               // 30
template void RegisterStrippedTypeInfo<GUIElement>(int, const char*, const char*);                     // 133
template void RegisterStrippedTypeInfo<GUILayer>(int, const char*, const char*);                       // 92
template void RegisterStrippedTypeInfo<GUITexture>(int, const char*, const char*);                     // 131
template void RegisterStrippedTypeInfo<Halo>(int, const char*, const char*);                           // 122
template void RegisterStrippedTypeInfo<HaloLayer>(int, const char*, const char*);                      // 125
template void RegisterStrippedTypeInfo<InputManager>(int, const char*, const char*);                   // 13
template void RegisterStrippedTypeInfo<LensFlare>(int, const char*, const char*);                      // 123
template void RegisterStrippedTypeInfo<LevelGameManager>(int, const char*, const char*);               // 3
template void RegisterStrippedTypeInfo<Light>(int, const char*, const char*);                          // 108
template void RegisterStrippedTypeInfo<LightProbeGroup>(int, const char*, const char*);                // 220
template void RegisterStrippedTypeInfo<LightProbeProxyVolume>(int, const char*, const char*);          // 259
template void RegisterStrippedTypeInfo<LightProbes>(int, const char*, const char*);                    // 258
template void RegisterStrippedTypeInfo<LightmapSettings>(int, const char*, const char*);               // 157
template void RegisterStrippedTypeInfo<LineRenderer>(int, const char*, const char*);                   // 120
template void RegisterStrippedTypeInfo<LODGroup>(int, const char*, const char*);                       // 205
template void RegisterStrippedTypeInfo<Material>(int, const char*, const char*);                       // 21
template void RegisterStrippedTypeInfo<Mesh>(int, const char*, const char*);                           // 43
template void RegisterStrippedTypeInfo<MeshFilter>(int, const char*, const char*);                     // 33
template void RegisterStrippedTypeInfo<MeshRenderer>(int, const char*, const char*);                   // 23
template void RegisterStrippedTypeInfo<NamedObject>(int, const char*, const char*);                    // 130
template void RegisterStrippedTypeInfo<OcclusionArea>(int, const char*, const char*);                  // 192
template void RegisterStrippedTypeInfo<OcclusionCullingData>(int, const char*, const char*);           // 363
template void RegisterStrippedTypeInfo<OcclusionPortal>(int, const char*, const char*);                // 41
template void RegisterStrippedTypeInfo<PlayerSettings>(int, const char*, const char*);                 // 129
template void RegisterStrippedTypeInfo<PreloadData>(int, const char*, const char*);                    // 150
template void RegisterStrippedTypeInfo<ProceduralMaterial>(int, const char*, const char*);             // 185
template void RegisterStrippedTypeInfo<ProceduralTexture>(int, const char*, const char*);              // 186
template void RegisterStrippedTypeInfo<Projector>(int, const char*, const char*);                      // 119
template void RegisterStrippedTypeInfo<ReflectionProbe>(int, const char*, const char*);                // 215
template void RegisterStrippedTypeInfo<Renderer>(int, const char*, const char*);                       // 25
template void RegisterStrippedTypeInfo<RenderSettings>(int, const char*, const char*);                 // 104
template void RegisterStrippedTypeInfo<RenderTexture>(int, const char*, const char*);                  // 84
template void RegisterStrippedTypeInfo<ResourceManager>(int, const char*, const char*);                // 147
template void RegisterStrippedTypeInfo<RuntimeInitializeOnLoadManager>(int, const char*, const char*); // 300
template void RegisterStrippedTypeInfo<ScriptMapper>(int, const char*, const char*);                   // 94
template void RegisterStrippedTypeInfo<Shader>(int, const char*, const char*);                         // 48
template void RegisterStrippedTypeInfo<ShaderVariantCollection>(int, const char*, const char*);        // 200
template void RegisterStrippedTypeInfo<SkinnedMeshRenderer>(int, const char*, const char*);            // 137
template void RegisterStrippedTypeInfo<Skybox>(int, const char*, const char*);                         // 45
template void RegisterStrippedTypeInfo<SparseTexture>(int, const char*, const char*);                  // 171
template void RegisterStrippedTypeInfo<SpeedTreeWindAsset>(int, const char*, const char*);             // 228
template void RegisterStrippedTypeInfo<SpriteRenderer>(int, const char*, const char*);                 // 212
template void RegisterStrippedTypeInfo<Sprite>(int, const char*, const char*);                         // 213
template void RegisterStrippedTypeInfo<SubstanceArchive>(int, const char*, const char*);               // 184
template void RegisterStrippedTypeInfo<TagManager>(int, const char*, const char*);                     // 78
template void RegisterStrippedTypeInfo<TimeManager>(int, const char*, const char*);                    // 5
template void RegisterStrippedTypeInfo<TextAsset>(int, const char*, const char*);                      // 49
template void RegisterStrippedTypeInfo<Texture>(int, const char*, const char*);                        // 27
template void RegisterStrippedTypeInfo<Texture2D>(int, const char*, const char*);                      // 28
template void RegisterStrippedTypeInfo<Texture2DArray>(int, const char*, const char*);                 // 187
template void RegisterStrippedTypeInfo<Texture3D>(int, const char*, const char*);                      // 117
template void RegisterStrippedTypeInfo<TrailRenderer>(int, const char*, const char*);                  // 96
template void RegisterStrippedTypeInfo<Transform>(int, const char*, const char*);                      // 4
template void RegisterStrippedTypeInfo<QualitySettings>(int, const char*, const char*);                // 47
template void RegisterStrippedTypeInfo<WindZone>(int, const char*, const char*);                       // 182
template void RegisterStrippedTypeInfo<Tavlo::Component>(int, const char*, const char*);               // 2
template void RegisterStrippedTypeInfo<UI::RectTransform>(int, const char*, const char*);              // 224
template void RegisterStrippedTypeInfo<MonoBehaviour>(int, const char*, const char*);                  // 114
template void RegisterStrippedTypeInfo<MonoManager>(int, const char*, const char*);                    // 116
template void RegisterStrippedTypeInfo<MonoScript>(int, const char*, const char*);                     // 115
template void RegisterStrippedTypeInfo<MasterServerInterface>(int, const char*, const char*);          // 155
template void RegisterStrippedTypeInfo<NetworkView>(int, const char*, const char*);                    // 148
template void RegisterStrippedTypeInfo<ParticleAnimator>(int, const char*, const char*);               // 12
template void RegisterStrippedTypeInfo<EllipsoidParticleEmitter>(int, const char*, const char*);       // 15
template void RegisterStrippedTypeInfo<ParticleRenderer>(int, const char*, const char*);               // 26
template void RegisterStrippedTypeInfo<WorldParticleCollider>(int, const char*, const char*);          // 76
template void RegisterStrippedTypeInfo<MeshParticleEmitter>(int, const char*, const char*);            // 87
template void RegisterStrippedTypeInfo<ParticleEmitter>(int, const char*, const char*);                // 88
template void RegisterStrippedTypeInfo<class TavloAdsManager>(int, const char*, const char*);          // 292
template void RegisterStrippedTypeInfo<class CloudWebServicesManager>(int, const char*, const char*);  // 301
template void RegisterStrippedTypeInfo<class TavloAnalyticsManager>(int, const char*, const char*);    // 303
template void RegisterStrippedTypeInfo<class CrashReportManager>(int, const char*, const char*);       // 304
template void RegisterStrippedTypeInfo<class TavloConnectSettings>(int, const char*, const char*);     // 310
