/*
 * Tests the type registry: registration, lookup by ID and name, pre-order numbering, derivation
 * queries, lifecycle hooks, stubs for unknown IDs and stripped classes. Two tables drive most of
 * it, one describing the whole class tree and one pairing core classes with their stripped
 * registration and real record. FullRegistry feeds the first table into a private TypeManager and
 * numbers it; the TypeRegistry fixture shares one such registry between its tests, while
 * StrippedBuild builds one per test and temporarily makes it the global instance. Smaller tests
 * register a few records by hand to provoke conflicts, limits and repeated numbering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/StrippedTypeRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/TypeManager.h"

// The core classes, declared only: most have no code in this build, which is what stripping is for.
class AssetBundle;
class AssetBundleManifest;
class Behaviour;
class BillboardAsset;
class BillboardRenderer;
class BuildSettings;
class CGProgram;
class Camera;
class ComputeShader;
class Cubemap;
class CubemapArray;
class DelayedCallManager;
class DirectorPlayer;
class EditorExtension;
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
class MonoBehaviour;
class MonoManager;
class MonoScript;
class NamedObject;
class NetworkManager;
class NetworkView;
class OcclusionArea;
class OcclusionCullingData;
class OcclusionPortal;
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
class WindZone;
namespace Tavlo
{
// Component and RectTransform live in namespaces, so they are declared there; the tables refer to
// them by their qualified names.
class Component;
}
namespace UI
{
class RectTransform;
}

namespace
{
// Bit values for ClassRow::flags, which FullRegistry tests one at a time with a mask. A row with 0
// is a concrete class that may be derived from.
enum
{
    kAbstract = 1,
    kSealed = 2
};

// One class as plain data. The position of a row matters as well as its content: the core classes
// must stay directly behind Object and in the order of kStrippedCoreClasses, because tests pair
// the two tables by index.
struct ClassRow
{
    // The qualified name, which is the key other rows use in their base column. It differs from
    // name only for classes in a namespace: "Tavlo::Component" here against "Component" there.
    const char* fullName;
    // The bare name, handed to the registry as className. Lookups by name and the order of
    // siblings go by this one.
    const char* name;
    const char* classNamespace;
    // The persistent type ID. FullRegistry also uses it to match a class with its hooks and its
    // stripped registration.
    int id;
    // The fullName of the base class, empty for Object alone. The base may stand further down the
    // table: Behaviour names Tavlo::Component, which comes many rows later.
    const char* base;
    int flags;
    const char* hooks;
};

// Every class of the player with its real name, ID, base and flags; no factories.
const ClassRow kAllClasses[] = {
    {"Object", "Object", "", 0, "", kAbstract, ""},
    {"AssetBundle", "AssetBundle", "", 142, "NamedObject", 0, ""},
    {"AssetBundleManifest", "AssetBundleManifest", "", 290, "NamedObject", 0, ""},
    {"Behaviour", "Behaviour", "", 8, "Tavlo::Component", kAbstract, "IC"},
    {"BillboardAsset", "BillboardAsset", "", 226, "NamedObject", kSealed, ""},
    {"BillboardRenderer", "BillboardRenderer", "", 227, "Renderer", kSealed, ""},
    {"BuildSettings", "BuildSettings", "", 141, "GlobalGameManager", 0, ""},
    {"Camera", "Camera", "", 20, "Behaviour", kSealed, "IC"},
    {"ComputeShader", "ComputeShader", "", 72, "NamedObject", 0, ""},
    {"Cubemap", "Cubemap", "", 89, "Texture2D", 0, ""},
    {"CubemapArray", "CubemapArray", "", 188, "Texture", 0, ""},
    {"CGProgram", "CGProgram", "", 109, "TextAsset", 0, ""},
    {"DelayedCallManager", "DelayedCallManager", "", 98, "GlobalGameManager", 0, ""},
    {"DirectorPlayer", "DirectorPlayer", "", 320, "Behaviour", kAbstract, ""},
    {"EditorExtension", "EditorExtension", "", 18, "Object", kAbstract, ""},
    {"Flare", "Flare", "", 121, "NamedObject", 0, ""},
    {"FlareLayer", "FlareLayer", "", 124, "Behaviour", 0, ""},
    {"GameObject", "GameObject", "", 1, "EditorExtension", 0, "IC"},
    {"GameManager", "GameManager", "", 9, "Object", kAbstract, ""},
    {"GlobalGameManager", "GlobalGameManager", "", 6, "GameManager", kAbstract, ""},
    {"GraphicsSettings", "GraphicsSettings", "", 30, "GlobalGameManager", 0, "IC"},
    {"GUIElement", "GUIElement", "", 133, "Behaviour", kAbstract, ""},
    {"GUILayer", "GUILayer", "", 92, "Behaviour", 0, "IC"},
    {"GUITexture", "GUITexture", "", 131, "GUIElement", 0, "IC"},
    {"Halo", "Halo", "", 122, "Behaviour", 0, "IC"},
    {"HaloLayer", "HaloLayer", "", 125, "Behaviour", 0, ""},
    {"InputManager", "InputManager", "", 13, "GlobalGameManager", 0, "IC"},
    {"LensFlare", "LensFlare", "", 123, "Behaviour", 0, "IC"},
    {"LevelGameManager", "LevelGameManager", "", 3, "GameManager", kAbstract, ""},
    {"Light", "Light", "", 108, "Behaviour", kSealed, "IC"},
    {"LightProbeGroup", "LightProbeGroup", "", 220, "Behaviour", 0, ""},
    {"LightProbeProxyVolume", "LightProbeProxyVolume", "", 259, "Behaviour", kSealed, ""},
    {"LightProbes", "LightProbes", "", 258, "NamedObject", 0, "IC"},
    {"LightmapSettings", "LightmapSettings", "", 157, "LevelGameManager", 0, ""},
    {"LineRenderer", "LineRenderer", "", 120, "Renderer", 0, "IC"},
    {"LODGroup", "LODGroup", "", 205, "Tavlo::Component", 0, "IC"},
    {"Material", "Material", "", 21, "NamedObject", 0, "IC"},
    {"Mesh", "Mesh", "", 43, "NamedObject", 0, ""},
    {"MeshFilter", "MeshFilter", "", 33, "Tavlo::Component", 0, "IC"},
    {"MeshRenderer", "MeshRenderer", "", 23, "Renderer", kSealed, "I"},
    {"NamedObject", "NamedObject", "", 130, "EditorExtension", kAbstract, ""},
    {"OcclusionArea", "OcclusionArea", "", 192, "Tavlo::Component", 0, "IC"},
    {"OcclusionCullingData", "OcclusionCullingData", "", 363, "NamedObject", 0, ""},
    {"OcclusionPortal", "OcclusionPortal", "", 41, "Tavlo::Component", 0, ""},
    {"PlayerSettings", "PlayerSettings", "", 129, "GlobalGameManager", 0, "IPC"},
    {"PreloadData", "PreloadData", "", 150, "NamedObject", 0, ""},
    {"ProceduralMaterial", "ProceduralMaterial", "", 185, "Material", 0, "IPC"},
    {"ProceduralTexture", "ProceduralTexture", "", 186, "Texture", 0, ""},
    {"Projector", "Projector", "", 119, "Behaviour", 0, "IC"},
    {"ReflectionProbe", "ReflectionProbe", "", 215, "Behaviour", kSealed, "IC"},
    {"Renderer", "Renderer", "", 25, "Tavlo::Component", kAbstract, "IPC"},
    {"RenderSettings", "RenderSettings", "", 104, "LevelGameManager", 0, "IPC"},
    {"RenderTexture", "RenderTexture", "", 84, "Texture", 0, ""},
    {"ResourceManager", "ResourceManager", "", 147, "GlobalGameManager", 0, ""},
    {"RuntimeInitializeOnLoadManager", "RuntimeInitializeOnLoadManager", "", 300, "GlobalGameManager", 0, "IC"},
    {"ScriptMapper", "ScriptMapper", "", 94, "GlobalGameManager", 0, ""},
    {"Shader", "Shader", "", 48, "NamedObject", 0, ""},
    {"ShaderVariantCollection", "ShaderVariantCollection", "", 200, "NamedObject", 0, ""},
    {"SkinnedMeshRenderer", "SkinnedMeshRenderer", "", 137, "Renderer", 0, "IC"},
    {"Skybox", "Skybox", "", 45, "Behaviour", 0, ""},
    {"SparseTexture", "SparseTexture", "", 171, "Texture", 0, ""},
    {"SpeedTreeWindAsset", "SpeedTreeWindAsset", "", 228, "NamedObject", 0, "IC"},
    {"SpriteRenderer", "SpriteRenderer", "", 212, "Renderer", kSealed, "IC"},
    {"Sprite", "Sprite", "", 213, "NamedObject", 0, ""},
    {"SubstanceArchive", "SubstanceArchive", "", 184, "NamedObject", 0, ""},
    {"TagManager", "TagManager", "", 78, "GlobalGameManager", kSealed, ""},
    {"TimeManager", "TimeManager", "", 5, "GlobalGameManager", 0, ""},
    {"TextAsset", "TextAsset", "", 49, "NamedObject", 0, ""},
    {"Texture", "Texture", "", 27, "NamedObject", kAbstract, "IC"},
    {"Texture2D", "Texture2D", "", 28, "Texture", 0, "IC"},
    {"Texture2DArray", "Texture2DArray", "", 187, "Texture", 0, ""},
    {"Texture3D", "Texture3D", "", 117, "Texture", 0, ""},
    {"TrailRenderer", "TrailRenderer", "", 96, "Renderer", 0, "IC"},
    {"Transform", "Transform", "", 4, "Tavlo::Component", 0, "IC"},
    {"QualitySettings", "QualitySettings", "", 47, "GlobalGameManager", 0, "IC"},
    {"WindZone", "WindZone", "", 182, "Behaviour", 0, ""},
    {"Tavlo::Component", "Component", "Tavlo", 2, "EditorExtension", 0, ""},
    {"UI::RectTransform", "RectTransform", "UI", 224, "Transform", kSealed, "IC"},
    {"MonoBehaviour", "MonoBehaviour", "", 114, "Behaviour", kSealed, "IC"},
    {"MonoManager", "MonoManager", "", 116, "GlobalGameManager", 0, ""},
    {"MonoScript", "MonoScript", "", 115, "TextAsset", 0, ""},
    {"MasterServerInterface", "MasterServerInterface", "", 155, "GlobalGameManager", 0, ""},
    {"NetworkView", "NetworkView", "", 148, "Behaviour", 0, "IC"},
    {"NetworkManager", "NetworkManager", "", 149, "GlobalGameManager", 0, "IC"},
    {"AudioManager", "AudioManager", "", 11, "GlobalGameManager", 0, ""},
    {"ParticleAnimator", "ParticleAnimator", "", 12, "Tavlo::Component", 0, ""},
    {"EllipsoidParticleEmitter", "EllipsoidParticleEmitter", "", 15, "ParticleEmitter", 0, ""},
    {"Physics2DSettings", "Physics2DSettings", "", 19, "GlobalGameManager", 0, ""},
    {"ParticleRenderer", "ParticleRenderer", "", 26, "Renderer", 0, ""},
    {"OcclusionCullingSettings", "OcclusionCullingSettings", "", 29, "LevelGameManager", 0, ""},
    {"Rigidbody2D", "Rigidbody2D", "", 50, "Tavlo::Component", kSealed, ""},
    {"Collider2D", "Collider2D", "", 53, "Behaviour", kAbstract, ""},
    {"Rigidbody", "Rigidbody", "", 54, "Tavlo::Component", kSealed, ""},
    {"PhysicsManager", "PhysicsManager", "", 55, "GlobalGameManager", 0, ""},
    {"Collider", "Collider", "", 56, "Tavlo::Component", kAbstract, ""},
    {"Tavlo::Joint", "Joint", "Tavlo", 57, "Tavlo::Component", kAbstract, ""},
    {"CircleCollider2D", "CircleCollider2D", "", 58, "Collider2D", kSealed, ""},
    {"Tavlo::HingeJoint", "HingeJoint", "Tavlo", 59, "Tavlo::Joint", kSealed, ""},
    {"PolygonCollider2D", "PolygonCollider2D", "", 60, "Collider2D", kSealed, ""},
    {"BoxCollider2D", "BoxCollider2D", "", 61, "Collider2D", kSealed, ""},
    {"PhysicsMaterial2D", "PhysicsMaterial2D", "", 62, "NamedObject", 0, ""},
    {"MeshCollider", "MeshCollider", "", 64, "Collider", kSealed, ""},
    {"BoxCollider", "BoxCollider", "", 65, "Collider", kSealed, ""},
    {"EdgeCollider2D", "EdgeCollider2D", "", 68, "Collider2D", kSealed, ""},
    {"CapsuleCollider2D", "CapsuleCollider2D", "", 70, "Collider2D", kSealed, ""},
    {"AnimationClip", "AnimationClip", "", 74, "Motion", 0, ""},
    {"ConstantForce", "ConstantForce", "", 75, "Behaviour", 0, ""},
    {"WorldParticleCollider", "WorldParticleCollider", "", 76, "Tavlo::Component", 0, ""},
    {"AudioListener", "AudioListener", "", 81, "AudioBehaviour", 0, ""},
    {"AudioSource", "AudioSource", "", 82, "AudioBehaviour", 0, ""},
    {"AudioClip", "AudioClip", "", 83, "SampleClip", 0, ""},
    {"MeshParticleEmitter", "MeshParticleEmitter", "", 87, "ParticleEmitter", 0, ""},
    {"ParticleEmitter", "ParticleEmitter", "", 88, "Tavlo::Component", kAbstract, ""},
    {"Avatar", "Avatar", "", 90, "NamedObject", 0, ""},
    {"AnimatorController", "AnimatorController", "", 91, "RuntimeAnimatorController", 0, ""},
    {"RuntimeAnimatorController", "RuntimeAnimatorController", "", 93, "NamedObject", kAbstract, ""},
    {"Animator", "Animator", "", 95, "DirectorPlayer", 0, ""},
    {"TextRenderingPrivate::TextMesh", "TextMesh", "TextRenderingPrivate", 102, "Tavlo::Component", 0, ""},
    {"Animation", "Animation", "", 111, "Behaviour", kSealed, ""},
    {"NavMeshProjectSettings", "NavMeshProjectSettings", "", 126, "GlobalGameManager", 0, ""},
    {"TextRendering::Font", "Font", "TextRendering", 128, "NamedObject", 0, ""},
    {"TextRenderingPrivate::GUIText", "GUIText", "TextRenderingPrivate", 132, "GUIElement", 0, ""},
    {"PhysicMaterial", "PhysicMaterial", "", 134, "NamedObject", 0, ""},
    {"SphereCollider", "SphereCollider", "", 135, "Collider", kSealed, ""},
    {"CapsuleCollider", "CapsuleCollider", "", 136, "Collider", kSealed, ""},
    {"Tavlo::FixedJoint", "FixedJoint", "Tavlo", 138, "Tavlo::Joint", kSealed, ""},
    {"CharacterController", "CharacterController", "", 143, "Collider", kSealed, ""},
    {"Tavlo::CharacterJoint", "CharacterJoint", "Tavlo", 144, "Tavlo::Joint", kSealed, ""},
    {"Tavlo::SpringJoint", "SpringJoint", "Tavlo", 145, "Tavlo::Joint", kSealed, ""},
    {"WheelCollider", "WheelCollider", "", 146, "Collider", kSealed, ""},
    {"MovieTexture", "MovieTexture", "", 152, "BaseVideoTexture", 0, ""},
    {"Tavlo::ConfigurableJoint", "ConfigurableJoint", "Tavlo", 153, "Tavlo::Joint", kSealed, ""},
    {"TerrainCollider", "TerrainCollider", "", 154, "Collider", 0, ""},
    {"TerrainData", "TerrainData", "", 156, "NamedObject", 0, ""},
    {"WebCamTexture", "WebCamTexture", "", 158, "Texture", 0, ""},
    {"AudioReverbFilter", "AudioReverbFilter", "", 164, "AudioFilter", 0, ""},
    {"AudioHighPassFilter", "AudioHighPassFilter", "", 165, "AudioFilter", 0, ""},
    {"AudioChorusFilter", "AudioChorusFilter", "", 166, "AudioFilter", 0, ""},
    {"AudioReverbZone", "AudioReverbZone", "", 167, "Behaviour", 0, ""},
    {"AudioEchoFilter", "AudioEchoFilter", "", 168, "AudioFilter", 0, ""},
    {"AudioLowPassFilter", "AudioLowPassFilter", "", 169, "AudioFilter", 0, ""},
    {"AudioDistortionFilter", "AudioDistortionFilter", "", 170, "AudioFilter", 0, ""},
    {"AudioBehaviour", "AudioBehaviour", "", 180, "Behaviour", kAbstract, ""},
    {"AudioFilter", "AudioFilter", "", 181, "Behaviour", kAbstract, ""},
    {"Tavlo::Cloth", "Cloth", "Tavlo", 183, "Behaviour", kSealed, ""},
    {"OffMeshLink", "OffMeshLink", "", 191, "Behaviour", 0, ""},
    {"Tree", "Tree", "", 193, "Tavlo::Component", kSealed, ""},
    {"NavMeshAgent", "NavMeshAgent", "", 195, "Behaviour", 0, ""},
    {"NavMeshSettings", "NavMeshSettings", "", 196, "LevelGameManager", 0, ""},
    {"ParticleSystem", "ParticleSystem", "", 198, "Tavlo::Component", kSealed, ""},
    {"ParticleSystemRenderer", "ParticleSystemRenderer", "", 199, "Renderer", kSealed, ""},
    {"Motion", "Motion", "", 207, "NamedObject", kAbstract, ""},
    {"NavMeshObstacle", "NavMeshObstacle", "", 208, "Behaviour", 0, ""},
    {"Terrain", "Terrain", "", 218, "Behaviour", 0, ""},
    {"AnimatorOverrideController", "AnimatorOverrideController", "", 221, "RuntimeAnimatorController", 0, ""},
    {"UI::CanvasRenderer", "CanvasRenderer", "UI", 222, "Tavlo::Component", kSealed, ""},
    {"UI::Canvas", "Canvas", "UI", 223, "Behaviour", kSealed, ""},
    {"UI::CanvasGroup", "CanvasGroup", "UI", 225, "Behaviour", kSealed, ""},
    {"AnchoredJoint2D", "AnchoredJoint2D", "", 229, "Joint2D", kAbstract, ""},
    {"Joint2D", "Joint2D", "", 230, "Behaviour", kAbstract, ""},
    {"SpringJoint2D", "SpringJoint2D", "", 231, "AnchoredJoint2D", kSealed, ""},
    {"DistanceJoint2D", "DistanceJoint2D", "", 232, "AnchoredJoint2D", kSealed, ""},
    {"HingeJoint2D", "HingeJoint2D", "", 233, "AnchoredJoint2D", kSealed, ""},
    {"SliderJoint2D", "SliderJoint2D", "", 234, "AnchoredJoint2D", kSealed, ""},
    {"WheelJoint2D", "WheelJoint2D", "", 235, "AnchoredJoint2D", kSealed, ""},
    {"ClusterInputManager", "ClusterInputManager", "", 236, "GlobalGameManager", 0, ""},
    {"BaseVideoTexture", "BaseVideoTexture", "", 237, "Texture", kAbstract, ""},
    {"NavMeshData", "NavMeshData", "", 238, "NamedObject", 0, ""},
    {"AudioMixer", "AudioMixer", "", 240, "NamedObject", 0, ""},
    {"PhysicsUpdateBehaviour2D", "PhysicsUpdateBehaviour2D", "", 246, "Behaviour", kAbstract, ""},
    {"ConstantForce2D", "ConstantForce2D", "", 247, "PhysicsUpdateBehaviour2D", kSealed, ""},
    {"Effector2D", "Effector2D", "", 248, "Behaviour", kAbstract, ""},
    {"AreaEffector2D", "AreaEffector2D", "", 249, "Effector2D", kSealed, ""},
    {"PointEffector2D", "PointEffector2D", "", 250, "Effector2D", kSealed, ""},
    {"PlatformEffector2D", "PlatformEffector2D", "", 251, "Effector2D", kSealed, ""},
    {"SurfaceEffector2D", "SurfaceEffector2D", "", 252, "Effector2D", kSealed, ""},
    {"BuoyancyEffector2D", "BuoyancyEffector2D", "", 253, "Effector2D", kSealed, ""},
    {"RelativeJoint2D", "RelativeJoint2D", "", 254, "Joint2D", kSealed, ""},
    {"FixedJoint2D", "FixedJoint2D", "", 255, "AnchoredJoint2D", kSealed, ""},
    {"FrictionJoint2D", "FrictionJoint2D", "", 256, "AnchoredJoint2D", kSealed, ""},
    {"TargetJoint2D", "TargetJoint2D", "", 257, "Joint2D", kSealed, ""},
    {"SampleClip", "SampleClip", "", 271, "NamedObject", 0, ""},
    {"AudioMixerSnapshot", "AudioMixerSnapshot", "", 272, "NamedObject", 0, ""},
    {"AudioMixerGroup", "AudioMixerGroup", "", 273, "NamedObject", 0, ""},
    {"OvrinBridge", "OvrinBridge", "", 280, "Object", 0, ""},
    {"TavloAdsManager", "TavloAdsManager", "", 292, "GlobalGameManager", 0, ""},
    {"CloudWebServicesManager", "CloudWebServicesManager", "", 301, "GlobalGameManager", 0, ""},
    {"TavloAnalyticsManager", "TavloAnalyticsManager", "", 303, "GlobalGameManager", 0, ""},
    {"CrashReportManager", "CrashReportManager", "", 304, "GlobalGameManager", 0, ""},
    {"TavloConnectSettings", "TavloConnectSettings", "", 310, "GlobalGameManager", 0, ""},
};
// Object is included, so this is also the descendant count expected of Object in a full registry:
// that count takes in the type itself.
const int kClassCount = int(sizeof(kAllClasses) / sizeof(kAllClasses[0]));

// The built-in non-class types as the player registers them.
int BuiltinCount()
{
    int count = 0;
    GetBuiltinTypeTable(count);
    return count;
}
// Asked once during static initialization. It sizes the record array of FullRegistry and is the
// number of indices expected behind the class tree.
const int kBuiltinCount = BuiltinCount();
// Gives the table without its length, for loops that are already bounded by kBuiltinCount.
const BuiltinTypeEntry* BuiltinTable()
{
    int count = 0;
    return GetBuiltinTypeTable(count);
}

// The stripped registration of every core class with the record it fills, in registration order.
struct StrippedRow
{
    // Must equal the id of the matching class row; a test compares the two tables entry by entry.
    int id;
    // Takes the ID and names from the caller but no registry and no record. It finds the global
    // registry by itself, so whoever calls it must first have the right registry in place.
    void (*registerStripped)(int persistentTypeID, const char* name, const char* classNamespace);
    // The class's process-wide record, not a copy. Calling registerStripped changes it for all
    // code in the process, which is why StrippedBuild saves and restores these records.
    Tavlo::Type* record;
};
// Both templates are named here for classes that may be no more than declared, so neither can
// depend on the definition of klass.
#define STRIPPED(klass, id)                                                                                            \
    {                                                                                                                  \
        id, &RegisterStrippedTypeInfo<klass>, &TypeInfoContainer<klass>::rtti                                          \
    }
// Entry i belongs to kAllClasses[i + 1], because Object takes row 0 there and has no stripped
// registration here. Inserting or moving a class means changing both tables alike.
const StrippedRow kStrippedCoreClasses[] = {
    STRIPPED(AssetBundle, 142),
    STRIPPED(AssetBundleManifest, 290),
    STRIPPED(Behaviour, 8),
    STRIPPED(BillboardAsset, 226),
    STRIPPED(BillboardRenderer, 227),
    STRIPPED(BuildSettings, 141),
    STRIPPED(Camera, 20),
    STRIPPED(ComputeShader, 72),
    STRIPPED(Cubemap, 89),
    STRIPPED(CubemapArray, 188),
    STRIPPED(CGProgram, 109),
    STRIPPED(DelayedCallManager, 98),
    STRIPPED(DirectorPlayer, 320),
    STRIPPED(EditorExtension, 18),
    STRIPPED(Flare, 121),
    STRIPPED(FlareLayer, 124),
    STRIPPED(GameObject, 1),
    STRIPPED(GameManager, 9),
    STRIPPED(GlobalGameManager, 6),
    STRIPPED(GraphicsSettings, 30),
    STRIPPED(GUIElement, 133),
    STRIPPED(GUILayer, 92),
    STRIPPED(GUITexture, 131),
    STRIPPED(Halo, 122),
    STRIPPED(HaloLayer, 125),
    STRIPPED(InputManager, 13),
    STRIPPED(LensFlare, 123),
    STRIPPED(LevelGameManager, 3),
    STRIPPED(Light, 108),
    STRIPPED(LightProbeGroup, 220),
    STRIPPED(LightProbeProxyVolume, 259),
    STRIPPED(LightProbes, 258),
    STRIPPED(LightmapSettings, 157),
    STRIPPED(LineRenderer, 120),
    STRIPPED(LODGroup, 205),
    STRIPPED(Material, 21),
    STRIPPED(Mesh, 43),
    STRIPPED(MeshFilter, 33),
    STRIPPED(MeshRenderer, 23),
    STRIPPED(NamedObject, 130),
    STRIPPED(OcclusionArea, 192),
    STRIPPED(OcclusionCullingData, 363),
    STRIPPED(OcclusionPortal, 41),
    STRIPPED(PlayerSettings, 129),
    STRIPPED(PreloadData, 150),
    STRIPPED(ProceduralMaterial, 185),
    STRIPPED(ProceduralTexture, 186),
    STRIPPED(Projector, 119),
    STRIPPED(ReflectionProbe, 215),
    STRIPPED(Renderer, 25),
    STRIPPED(RenderSettings, 104),
    STRIPPED(RenderTexture, 84),
    STRIPPED(ResourceManager, 147),
    STRIPPED(RuntimeInitializeOnLoadManager, 300),
    STRIPPED(ScriptMapper, 94),
    STRIPPED(Shader, 48),
    STRIPPED(ShaderVariantCollection, 200),
    STRIPPED(SkinnedMeshRenderer, 137),
    STRIPPED(Skybox, 45),
    STRIPPED(SparseTexture, 171),
    STRIPPED(SpeedTreeWindAsset, 228),
    STRIPPED(SpriteRenderer, 212),
    STRIPPED(Sprite, 213),
    STRIPPED(SubstanceArchive, 184),
    STRIPPED(TagManager, 78),
    STRIPPED(TimeManager, 5),
    STRIPPED(TextAsset, 49),
    STRIPPED(Texture, 27),
    STRIPPED(Texture2D, 28),
    STRIPPED(Texture2DArray, 187),
    STRIPPED(Texture3D, 117),
    STRIPPED(TrailRenderer, 96),
    STRIPPED(Transform, 4),
    STRIPPED(QualitySettings, 47),
    STRIPPED(WindZone, 182),
    STRIPPED(Tavlo::Component, 2),
    STRIPPED(UI::RectTransform, 224),
    STRIPPED(MonoBehaviour, 114),
    STRIPPED(MonoManager, 116),
    STRIPPED(MonoScript, 115),
    STRIPPED(MasterServerInterface, 155),
    STRIPPED(NetworkView, 148),
};
#undef STRIPPED
// The number of entries that can be registered stripped. One test pins it to 82, so a class added
// to the table has to be counted there too.
const int kCoreClassCount = int(sizeof(kStrippedCoreClasses) / sizeof(kStrippedCoreClasses[0]));

// Searches linearly by ID and gives null for an ID outside the core table, such as 0 for Object or
// 149 for NetworkManager. FullRegistry uses the result directly, so the IDs passed to it as
// stripped must all be core classes.
const StrippedRow* FindStrippedRow(int id)
{
    for (const StrippedRow& row : kStrippedCoreClasses)
    {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Shared log of the hooks that ran, in call order. It outlives a single test, so a test that
// compares it clears it just before calling the hooks.
std::vector<std::string> g_HookCalls;
// Hooks take no arguments, so a hook cannot be told which class it runs for. The ID is therefore a
// template argument, giving each class its own function: InitHook<8> logs "I8". The post and
// cleanup hooks work the same way with "P" and "C".
template<int ID>
void InitHook()
{
    g_HookCalls.push_back("I" + std::to_string(ID));
}
template<int ID>
void PostHook()
{
    g_HookCalls.push_back("P" + std::to_string(ID));
}
template<int ID>
void CleanupHook()
{
    g_HookCalls.push_back("C" + std::to_string(ID));
}
// The three callbacks for one class. The FullRegistry constructor copies them into the
// registration whose ID matches.
struct HookSet
{
    int id;
    void (*init)();
    void (*post)();
    void (*cleanup)();
};
// The argument serves both as a value and as a template argument, so it has to be a compile-time
// constant.
#define TEST_HOOKS(id)                                                                                                 \
    {                                                                                                                  \
        id, &InitHook<id>, &PostHook<id>, &CleanupHook<id>                                                             \
    }
// A selection of hook-bearing classes, registered in table order (not ID order).
const HookSet kHooks[] = {TEST_HOOKS(8),   TEST_HOOKS(20), TEST_HOOKS(1),   TEST_HOOKS(30),
                          TEST_HOOKS(129), TEST_HOOKS(4),  TEST_HOOKS(224), TEST_HOOKS(114)};

// A registry of its own, filled with the whole class table the way RegisterAllClasses fills the
// global one: built-in types, the core classes in table order, then the module classes. Core classes
// listed in strippedIDs go through their own stripped registration instead, which fills the class's
// real record in whatever registry is global: the caller makes this one global while it is built.
class FullRegistry
{
public:
    // Builds the complete registry in one go: manager, optional switch to global, built-in types,
    // classes, numbering. With the default arguments nothing is stripped and the global registry
    // stays as it is. If any ID is stripped, makeGlobal has to install the new manager, or those
    // classes would be registered in whichever registry was global before.
    explicit FullRegistry(const std::set<int>& strippedIDs = {},
                          const std::function<void(TypeManager&)>& makeGlobal = {})
        : m_Types(new RTTI::RuntimeTypeArray()), m_Records(new Tavlo::Type[kClassCount + kBuiltinCount]())
    {
        // The manager works on the array passed here, so the array must exist first and stay in
        // place for as long as the manager does.
        m_Manager.reset(new TypeManager(*m_Types));
        // This has to come before the class loop, since the stripped registrations called there
        // look up the global manager at the moment they run.
        if (makeGlobal)
            makeGlobal(*m_Manager);
        // The built-in types use the tail of the record array. Classes own the slots from 0 to
        // kClassCount - 1, and built-in type i gets slot kClassCount + i, so no record is used
        // twice.
        for (int i = 0; i < kBuiltinCount; ++i)
            m_Manager->RegisterNonClassType(BuiltinTable()[i].persistentTypeID, &m_Records[kClassCount + i],
                                            BuiltinTable()[i].name, "");
        // Maps names to record addresses before a single class is registered. The addresses are
        // already final, so a class can point to a base whose own registration comes later in the
        // loop, as Behaviour does with Tavlo::Component.
        std::map<std::string, const RTTI*> byName;
        for (int i = 0; i < kClassCount; ++i)
            byName[kAllClasses[i].fullName] = &m_Records[i];
        for (int i = 0; i < kClassCount; ++i)
        {
            const ClassRow& row = kAllClasses[i];
            if (strippedIDs.count(row.id) != 0)
            {
                // The record at m_Records[i] stays zeroed and unregistered in this case, because
                // the class's real record is filled instead. A subclass would still get that
                // unregistered slot as its base through byName, so a class that others derive from
                // must not be stripped here.
                FindStrippedRow(row.id)->registerStripped(row.id, row.name, row.classNamespace);
                continue;
            }
            // Zeroing the whole description leaves the callbacks null for classes that have no
            // hooks.
            TypeRegistrationDesc desc = {};
            // Only Object has an empty base. A misspelled base name makes at throw instead of
            // silently producing a second root.
            desc.init.base = row.base[0] != 0 ? byName.at(row.base) : nullptr;
            desc.init.className = row.name;
            desc.init.classNamespace = row.classNamespace;
            desc.init.persistentTypeID = row.id;
            // One size does for all classes, since no test here reads the size of a class
            // registered this way.
            desc.init.size = 64;
            desc.init.isAbstract = (row.flags & kAbstract) != 0;
            desc.init.isSealed = (row.flags & kSealed) != 0;
            desc.type = &m_Records[i];
            // Only a few classes have an entry in kHooks. Hooks reach the manager in the order of
            // the class table, 8, 20, 1, 30, 129, 4, 224, 114, which is not ascending, so the hook
            // test can tell sorting by ID from registration order.
            for (const HookSet& hooks : kHooks)
            {
                if (hooks.id == row.id)
                {
                    desc.initCallback = hooks.init;
                    desc.postInitCallback = hooks.post;
                    desc.cleanupCallback = hooks.cleanup;
                }
            }
            m_Manager->RegisterType(desc);
        }
        // Numbering comes last because it lays out the whole tree at once. The result is stored
        // rather than asserted, as gtest's fatal assertions cannot be used in a constructor; tests
        // check it through Numbered.
        m_Numbered = m_Manager->InitializeAllTypes();
    }

    TypeManager& Manager() { return *m_Manager; }
    // Gives null for an ID that has no record, so tests assert on the pointer before they read
    // through it when the lookup itself is in question.
    const RTTI* ByID(int id) const { return m_Manager->ClassIDToTypeInfo(id); }
    const RTTI* ByName(const char* name) const { return m_Manager->ClassNameToTypeInfo(name); }
    const RTTI::RuntimeTypeArray& Types() const { return *m_Types; }
    bool Numbered() const { return m_Numbered; }

private:
    // Members are destroyed in reverse order, so the manager goes first, while the array and the
    // records it points to still exist. Keep m_Manager declared after both.
    std::unique_ptr<RTTI::RuntimeTypeArray> m_Types;
    // A fixed array rather than a growing container: the manager, the base pointers and the
    // runtime array all hold addresses of these records, which must not move.
    std::unique_ptr<Tavlo::Type[]> m_Records;
    std::unique_ptr<TypeManager> m_Manager;
    // Holds what InitializeAllTypes returned; it stays false if the constructor does not get that
    // far.
    bool m_Numbered = false;
};

// One full registry shared by the whole suite, since building it registers the entire class table.
// Tests must therefore cope with what others leave behind, such as the stubs made for unknown IDs,
// and must not register classes or change records in it.
class TypeRegistry : public testing::Test
{
protected:
    // Called without arguments, so nothing is stripped and this registry does not replace the
    // global one. Tests using it have to go through its own manager, not through the static
    // functions of Tavlo::Type or Object.
    static void SetUpTestSuite() { s_Registry = new FullRegistry; }
    static void TearDownTestSuite()
    {
        delete s_Registry;
        // Cleared so that the pointer does not outlive the registry.
        s_Registry = nullptr;
    }
    static FullRegistry* s_Registry;
};
FullRegistry* TypeRegistry::s_Registry = nullptr;

// The slow reference answer for derivation: it follows base pointers and does not look at the
// numbering, so it can judge the indexed queries. A type counts as derived from itself, because
// the loop starts at type. Two unrelated types end at a null base and give false.
bool DerivesByBaseChain(const RTTI* type, const RTTI* base)
{
    for (const RTTI* t = type; t != nullptr; t = t->base)
    {
        if (t == base)
            return true;
    }
    return false;
}

// Stored files name the built-in types by these IDs.
TEST(BuiltinTypes, KeepTheIDsStoredFilesUse)
{
    // The expected pairs are written out here rather than taken from the table under test, so
    // changing an ID there fails this test. The order of the entries does not matter.
    const struct
    {
        const char* name;
        int id;
    } stored[] = {{"int", 100000},      {"bool", 100001},       {"float", 100002},
                  {"void", 100011},     {"Polygon2D", 100010},  {"Vector3f", 100005},
                  {"Collision", 100004}, {"Collision2D", 100007}, {"MonoObject", 100003},
                  {"RootMotionData", 100006}, {"AudioMixerLiveUpdateBool", 100009},
                  {"AudioMixerLiveUpdateFloat", 100008}};
    // With the lengths equal and each stored name found exactly once below, the table can hold
    // neither an extra type nor a duplicate.
    ASSERT_EQ(int(sizeof(stored) / sizeof(stored[0])), kBuiltinCount);
    for (const auto& entry : stored)
    {
        // Counts matches instead of stopping at the first one, so a missing name gives 0 and a
        // doubled name gives 2.
        int found = 0;
        for (int i = 0; i < kBuiltinCount; ++i)
            if (strcmp(BuiltinTable()[i].name, entry.name) == 0)
            {
                ++found;
                EXPECT_EQ(entry.id, BuiltinTable()[i].persistentTypeID) << entry.name;
            }
        EXPECT_EQ(1, found) << entry.name;
    }
}

TEST_F(TypeRegistry, NumbersObjectFirstWithItsWholeTreeFollowedByTheNonClassTypes)
{
    // Fatal, because all indices read below mean nothing if numbering failed.
    ASSERT_TRUE(s_Registry->Numbered());
    const RTTI* object = s_Registry->ByID(0);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(0u, object->derivedFromInfo.typeIndex);
    // A descendant count includes the type itself, so the root's count is the full number of
    // classes rather than one less.
    EXPECT_EQ(uint32_t(kClassCount), object->derivedFromInfo.descendantCount);
    EXPECT_EQ(uint32_t(kClassCount + kBuiltinCount), s_Registry->Types().Count);
    for (int i = 0; i < kBuiltinCount; ++i)
    {
        const BuiltinTypeEntry& builtin = BuiltinTable()[i];
        const RTTI* type = s_Registry->ByID(builtin.persistentTypeID);
        ASSERT_NE(nullptr, type) << builtin.name;
        // The class tree occupies indices 0 to kClassCount - 1. Types without a base in that tree
        // must come after it, or they would fall inside Object's range and count as derived from
        // Object.
        EXPECT_GE(type->derivedFromInfo.typeIndex, uint32_t(kClassCount)) << builtin.name;
        // A built-in type stands alone, so its range holds just itself.
        EXPECT_EQ(1u, type->derivedFromInfo.descendantCount) << builtin.name;
    }
    // Every slot of the runtime array holds the record numbered with that index.
    for (uint32_t i = 0; i < s_Registry->Types().Count; ++i)
        EXPECT_EQ(i, s_Registry->Types().Types[i]->derivedFromInfo.typeIndex);
}

TEST_F(TypeRegistry, RangeTestAgreesWithTheBaseChainForEveryPair)
{
    // Failures are counted instead of reported one by one: the loops visit every ordered pair, and
    // a wrong numbering would otherwise flood the output. One pair can add two, one for each way
    // of asking.
    int mismatches = 0;
    const auto& types = s_Registry->Types();
    for (uint32_t i = 0; i < types.Count; ++i)
    {
        for (uint32_t j = 0; j < types.Count; ++j)
        {
            const RTTI* a = types.Types[i];
            const RTTI* b = types.Types[j];
            // In pre-order a class and its descendants occupy one unbroken run of indices, so an
            // index and a descendant count are enough to answer the question. With a base at index
            // 10 and a count of 4, its descendants are exactly the types at 10 to 13.
            if (a->IsDerivedFrom(b) != DerivesByBaseChain(a, b))
                ++mismatches;
            // Asks the same question by persistent ID, which must first find both types' numbering
            // and then agree as well.
            if (s_Registry->Manager().IsDerivedFromClassID(a->persistentTypeID, b->persistentTypeID) !=
                DerivesByBaseChain(a, b))
                ++mismatches;
        }
    }
    EXPECT_EQ(0, mismatches);
    // Two facts fixed by hand, one true and one false, so the test does not rest solely on two
    // computed answers agreeing. NamedObject and Component, ID 2, are siblings under
    // EditorExtension.
    EXPECT_TRUE(s_Registry->ByName("GameObject")->IsDerivedFrom(s_Registry->ByName("EditorExtension")));
    EXPECT_FALSE(s_Registry->ByName("NamedObject")->IsDerivedFrom(s_Registry->ByID(2)));
}

TEST_F(TypeRegistry, SiblingsAreNumberedInByteOrderOfTheirNames)
{
    // These three all derive directly from Behaviour, so their indices show the order among
    // siblings and not the shape of the tree.
    const RTTI* audio = s_Registry->ByName("AudioBehaviour");
    const RTTI* camera = s_Registry->ByName("Camera");
    const RTTI* mono = s_Registry->ByName("MonoBehaviour");
    EXPECT_LT(audio->derivedFromInfo.typeIndex, camera->derivedFromInfo.typeIndex);
    EXPECT_LT(camera->derivedFromInfo.typeIndex, mono->derivedFromInfo.typeIndex);
    // Pre-order: a class comes right before its first child in name order ("Animation").
    const RTTI* behaviour = s_Registry->ByName("Behaviour");
    EXPECT_EQ(behaviour->derivedFromInfo.typeIndex + 1, s_Registry->ByName("Animation")->derivedFromInfo.typeIndex);
    // Namespaces do not take part in the order: "Cloth" (Tavlo::Cloth) sorts between "Camera" and "Collider2D".
    EXPECT_LT(camera->derivedFromInfo.typeIndex, s_Registry->ByName("Cloth")->derivedFromInfo.typeIndex);
    // If the namespace took part, Tavlo::Cloth would sort under T, behind Collider2D, and this
    // comparison would fail.
    EXPECT_LT(s_Registry->ByName("Cloth")->derivedFromInfo.typeIndex,
              s_Registry->ByName("Collider2D")->derivedFromInfo.typeIndex);
}

TEST_F(TypeRegistry, FindAllDerivedClassesOfTextureLeavesOutAbstractOnes)
{
    dynamic_array<const RTTI*> found;
    // The last argument asks for concrete classes only. Texture itself is abstract, so the search
    // base is missing from the result too.
    s_Registry->Manager().FindAllDerivedClasses(s_Registry->ByName("Texture"), found, true);
    std::vector<std::string> names;
    for (const RTTI* type : found)
        names.push_back(type->className);
    const std::vector<std::string> expected = {"Cubemap",       "CubemapArray",  "MovieTexture", "ProceduralTexture",
                                               "RenderTexture", "SparseTexture", "Texture2D",    "Texture2DArray",
                                               "Texture3D",     "WebCamTexture"};
    // Sorted by name so that the comparison pins which classes are found and not the order they
    // come in.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(expected, sorted);

    // The same search by ID with abstract classes kept. The ten concrete textures plus Texture and
    // BaseVideoTexture make 12.
    dynamic_array<int> ids;
    s_Registry->Manager().FindAllDerivedClasses(27, ids, false);
    EXPECT_EQ(12u, ids.size()); // with Texture and BaseVideoTexture
    // The class searched for is itself part of the result and comes first.
    EXPECT_EQ(27, ids[0]);
    dynamic_array<int> none;
    // An ID without a type gives an empty result, not an error.
    s_Registry->Manager().FindAllDerivedClasses(99999, none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(TypeRegistry, NameLookupsAreExactOrCaseInsensitive)
{
    // The second argument chooses whether case is ignored. The registered name is "GameObject", so
    // the exact search has to miss what the other one finds.
    EXPECT_EQ(nullptr, s_Registry->Manager().ClassNameToTypeInfo("gameobject", false));
    const RTTI* found = s_Registry->Manager().ClassNameToTypeInfo("gameobject", true);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1, found->persistentTypeID);
    EXPECT_EQ(nullptr, s_Registry->Manager().ClassNameToTypeInfo("NoSuchClass", true));
    // A null name is a valid question with the answer "not found".
    EXPECT_EQ(nullptr, s_Registry->Manager().ClassNameToTypeInfo(nullptr, false));
    // Namespaced classes are found by their bare name and keep their namespace.
    const RTTI* component = s_Registry->ByName("Component");
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(2, component->persistentTypeID);
    EXPECT_STREQ("Tavlo", component->classNamespace);
}

TEST_F(TypeRegistry, ClassIDDerivationIsFalseForIDsOutsideTheTables)
{
    TypeManager& manager = s_Registry->Manager();
    // Two positive answers first, one for a class and one for a built-in type, so the false
    // results below cannot come from a query that always fails.
    EXPECT_TRUE(manager.IsDerivedFromClassID(1, 18));
    EXPECT_TRUE(manager.IsDerivedFromClassID(100000, 100000));
    // The values sit around the registered ranges: 365 lies above the highest class ID, 363; 99999
    // lies just below the first built-in ID and 100012 just past the last one, 100011. The
    // negative values and the two extremes would expose a lookup that used an ID as an index
    // without a range check.
    const int outside[] = {1000, -5, 100012, 365, 99999, INT32_MIN, INT32_MAX};
    for (int id : outside)
    {
        EXPECT_FALSE(manager.IsDerivedFromClassID(id, 0)) << id;
        EXPECT_FALSE(manager.IsDerivedFromClassID(0, id)) << id;
        // A registered type derives from itself, but an unknown ID does not, even though both
        // sides are equal. An implementation that compared the IDs first would fail here.
        EXPECT_FALSE(manager.IsDerivedFromClassID(id, id)) << id;
        // An ID without a type reports the default index, the same value an unnumbered record has.
        EXPECT_EQ(RTTI::DefaultTypeIndex, manager.GetDerivedFromInfo(id).typeIndex) << id;
    }
}

TEST_F(TypeRegistry, HooksRunInAscendingIDOrderForEveryKind)
{
    // Other tests write to this log as well, so it is emptied before the first hook runs.
    g_HookCalls.clear();
    s_Registry->Manager().CallInitializeTypes();
    s_Registry->Manager().CallPostInitializeTypes();
    // Cleanup is expected in ascending order too, not in the reverse order of initialization.
    s_Registry->Manager().CleanupAllTypes();
    const std::vector<std::string> expected = {"I1", "I4", "I8", "I20", "I30", "I114", "I129", "I224",
                                               "P1", "P4", "P8", "P20", "P30", "P114", "P129", "P224",
                                               "C1", "C4", "C8", "C20", "C30", "C114", "C129", "C224"};
    EXPECT_EQ(expected, g_HookCalls);
}

// A hook that registers a class with a hook of its own: the loop re-reads the table and runs it.
TypeManager* g_GrowingManager = nullptr;
// At namespace scope because RegisteringHook takes no arguments and must hand over a record that
// outlives its own call.
Tavlo::Type g_LateType;
void LateHook()
{
    g_HookCalls.push_back("late");
}
// Runs while CallInitializeTypes is going through the registered types. It reaches the manager
// through g_GrowingManager, which the test must set beforehand, and adds a class that brings an
// init callback of its own.
void RegisteringHook()
{
    g_HookCalls.push_back("registering");
    TypeRegistrationDesc desc = {};
    desc.init.className = "Late";
    desc.init.classNamespace = "";
    // Higher than the ID of the class whose hook is running, 3, so the new class still lies ahead
    // when types are visited in ascending order.
    desc.init.persistentTypeID = 5000;
    desc.type = &g_LateType;
    desc.initCallback = &LateHook;
    g_GrowingManager->RegisterType(desc);
}

TEST(TypeRegistryHooks, AHookThatRegistersAnotherHookIsSafeAndTheNewHookRuns)
{
    RTTI::RuntimeTypeArray types;
    TypeManager manager(types);
    g_GrowingManager = &manager;
    Tavlo::Type first = {};
    TypeRegistrationDesc desc = {};
    desc.init.className = "First";
    desc.init.classNamespace = "";
    desc.init.persistentTypeID = 3;
    desc.type = &first;
    desc.initCallback = &RegisteringHook;
    manager.RegisterType(desc);
    g_HookCalls.clear();
    manager.CallInitializeTypes();
    // Exactly one entry for each hook: the new one is not skipped, and the first one is not run
    // again after the table has grown.
    EXPECT_EQ((std::vector<std::string>{"registering", "late"}), g_HookCalls);
    // The manager is a local variable, so the global pointer is cleared before it goes out of
    // scope.
    g_GrowingManager = nullptr;
}

// Registers a concrete class with no namespace, hooks or factory. The manager keeps the address of
// the record, so the record must live as long as the manager is used. Despite its name the
// function does the registration as well, and a base is needed only where the test depends on
// derivation.
void MakeDesc(TypeManager& manager, Tavlo::Type& record, const char* name, int id, const RTTI* base = nullptr)
{
    TypeRegistrationDesc desc = {};
    desc.init.base = base;
    desc.init.className = name;
    desc.init.classNamespace = "";
    desc.init.persistentTypeID = id;
    desc.type = &record;
    manager.RegisterType(desc);
}

TEST(TypeRegistryConflicts, ConflictingIDsAreLoggedAndTheLaterRecordWins)
{
    RTTI::RuntimeTypeArray types;
    TypeManager manager(types);
    Tavlo::Type camera = {}, impostor = {}, reserved = {};
    MakeDesc(manager, camera, "Camera", 20);
    // Reserves an ID under a name without giving it a record. A later class with that ID must be
    // reported against the reserved name.
    manager.RegisterReservedPersistentTypeID(77, "ReservedName");
    // Capturing starts after the first registrations, so the output belongs to the two conflicting
    // ones below.
    LogOutput log;
    MakeDesc(manager, impostor, "Camera2", 20);
    MakeDesc(manager, reserved, "Squatter", 77);
    const std::string output = log.Take();
    // The message names the newcomer first and the earlier owner second. The test compares the
    // full sentence, so rewording the log breaks it.
    EXPECT_NE(
        std::string::npos,
        output.find("ClassID 20 (Camera2) conflicts with that of another class (Camera). Please resolve the conflict."))
        << output;
    EXPECT_NE(
        std::string::npos,
        output.find("ClassID 77 (Squatter) conflicts with that of another class (ReservedName). Please resolve the "
                    "conflict."))
        << output;
    // A conflict is reported but not refused. The ID now leads to the later record, while both
    // names still find their own, so the earlier class stays reachable by name.
    EXPECT_EQ(&impostor, manager.ClassIDToTypeInfo(20));
    EXPECT_EQ(&camera, manager.ClassNameToTypeInfo("Camera"));
    EXPECT_EQ(&impostor, manager.ClassNameToTypeInfo("Camera2"));
}

// Small identifiers are answered from a direct table, the rest from the map: both sides of the
// table's edge give what was registered, and nothing else.
TEST(TypeRegistryLookups, IdentifiersOnEitherSideOfTheDirectTableFindTheirRecords)
{
    RTTI::RuntimeTypeArray types;
    TypeManager manager(types);
    Tavlo::Type first = {}, lastLow = {}, firstHigh = {}, high = {};
    // IDs from 0 to edge - 1 belong to the direct table and IDs from edge upward to the map. Using
    // the constant keeps the test on the boundary if the table size changes.
    const int edge = TypeManager::kLowClassIDCount;
    MakeDesc(manager, first, "First", 0);
    MakeDesc(manager, lastLow, "LastLow", edge - 1);
    MakeDesc(manager, firstHigh, "FirstHigh", edge);
    MakeDesc(manager, high, "High", 100011);
    EXPECT_EQ(&first, manager.ClassIDToTypeInfo(0));
    EXPECT_EQ(&lastLow, manager.ClassIDToTypeInfo(edge - 1));
    EXPECT_EQ(&firstHigh, manager.ClassIDToTypeInfo(edge));
    EXPECT_EQ(&high, manager.ClassIDToTypeInfo(100011));
    // The neighbours of registered IDs catch a lookup that is off by one. The negative values have
    // to be recognised as lying outside the table instead of being used as an index.
    for (const int missing : {1, edge - 2, edge + 1, -5, INT_MIN, 100010})
        EXPECT_EQ(nullptr, manager.ClassIDToTypeInfo(missing)) << missing;
}

TEST(TypeRegistryConflicts, TheMapsOwnKeyIsRefusedWhereverAnIDComesFromOutside)
{
    RTTI::RuntimeTypeArray types;
    TypeManager manager(types);
    Tavlo::Type record = {};
    LogCapture log;
    // INT32_MIN is the one ID the lookup map keeps for itself, so a record cannot be stored under
    // it. Registration has to turn it away without disturbing the map.
    MakeDesc(manager, record, "Lowest", INT32_MIN);
    manager.RegisterReservedPersistentTypeID(INT32_MIN, "Lowest");
    EXPECT_EQ(nullptr, manager.GetDeserializationStubForPersistentTypeID(INT32_MIN));
    EXPECT_EQ(nullptr, manager.ClassIDToTypeInfo(INT32_MIN));
    manager.MarkDeprecated(INT32_MIN);
    // Five calls above are given this ID, yet three messages are expected, so not every refusal is
    // logged.
    EXPECT_EQ(3u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("No type record can stand for persistent type ID -2147483648."));
    // Numbering succeeds with nothing to number, which shows that the refused record was not kept
    // anywhere.
    EXPECT_TRUE(manager.InitializeAllTypes());
    EXPECT_EQ(0u, types.Count);
}

TEST(TypeRegistryConflicts, StrippedTypesAreFoundByIDOnlyAndNeverNumbered)
{
    RTTI::RuntimeTypeArray types;
    TypeManager manager(types);
    Tavlo::Type object = {}, stripped = {}, deprecated = {};
    MakeDesc(manager, object, "Object", 0);
    // A stripped class has an ID and names but no base, so it has no place in the tree. The record
    // is passed in and filled by the call.
    manager.RegisterStrippedTypeInfo(43, &stripped, "Mesh", "");
    MakeDesc(manager, deprecated, "NetworkView", 148, &object);
    // Marking a class as deprecated sets a flag on its record and leaves its registration and
    // numbering alone.
    manager.MarkDeprecated(148);
    manager.MarkDeprecated(4242); // unknown: nothing happens
    ASSERT_TRUE(manager.InitializeAllTypes());
    EXPECT_EQ(&stripped, manager.ClassIDToTypeInfo(43));
    EXPECT_EQ(nullptr, manager.ClassNameToTypeInfo("Mesh"));
    // A size of -1 marks a record that describes no usable class; the stubs for unknown IDs carry
    // it too.
    EXPECT_EQ(-1, stripped.size);
    EXPECT_EQ(RTTI::DefaultTypeIndex, stripped.derivedFromInfo.typeIndex);
    // Object and the deprecated NetworkView are numbered. The stripped Mesh is the third record
    // registered and is left out.
    EXPECT_EQ(2u, types.Count);
    EXPECT_TRUE(deprecated.isDeprecated);
    EXPECT_FALSE(manager.IsDerivedFromClassID(43, 0));
}

TEST(TypeRegistryConflicts, NumberingMoreTypesThanTheRuntimeArrayHoldsFailsLoudly)
{
    auto types = std::make_unique<RTTI::RuntimeTypeArray>();
    TypeManager manager(*types);
    // Ten more than the runtime array can take: 1024 + 10 = 1034, the number the message must
    // contain.
    const int count = RTTI::MaxRuntimeTypeId + 10;
    // Both vectors get their full size before anything is registered, so the record addresses and
    // the c_str pointers handed to the manager stay valid to the end of the test.
    std::vector<Tavlo::Type> records(count);
    std::vector<std::string> names(count);
    MakeDesc(manager, records[0], "Object", 0);
    for (int i = 1; i < count; ++i)
    {
        names[i] = "Class" + std::to_string(i);
        MakeDesc(manager, records[i], names[i].c_str(), i, &records[0]);
    }
    LogOutput log;
    EXPECT_FALSE(manager.InitializeAllTypes());
    EXPECT_NE(std::string::npos, log.Take().find("Too many types to number: 1034 (at most 1024)."));
    // Failure leaves nothing half done: the array stays empty and no index is given out, not even
    // to Object, which would have fitted.
    EXPECT_EQ(0u, types->Count);
    EXPECT_EQ(RTTI::DefaultTypeIndex, records[0].derivedFromInfo.typeIndex);
    // By its base pointer class 5 does derive from Object, but the query relies on the numbering,
    // so without indices it answers false.
    EXPECT_FALSE(manager.IsDerivedFromClassID(5, 0));
}

TEST(TypeRegistryConflicts, ASecondNumberingIsRefusedAndKeepsEveryIndex)
{
    // A second InitializeAllTypes un-numbered every type and still returned true.
    RTTI::RuntimeTypeArray types;
    TypeManager manager(types);
    Tavlo::Type object = {}, component = {}, behaviour = {}, asset = {};
    // Numbering gives Object index 0 with 4 descendants, Component 1 with 2, Behaviour 2 with 1,
    // and NamedObject 3 with 1, each count including the type itself.
    MakeDesc(manager, object, "Object", 0);
    MakeDesc(manager, component, "Component", 2, &object);
    MakeDesc(manager, behaviour, "Behaviour", 8, &component);
    MakeDesc(manager, asset, "NamedObject", 130, &object);
    ASSERT_TRUE(manager.InitializeAllTypes());
    const Tavlo::Type* records[] = {&object, &component, &behaviour, &asset};
    std::vector<RTTI::DerivedFromInfo> before;
    // Copies the values rather than keeping pointers, as the records themselves are what a second
    // numbering might alter.
    for (const Tavlo::Type* record : records)
        before.push_back(record->derivedFromInfo);

    LogCapture log;
    // Nothing was registered since the first call, so there is nothing to number and the call
    // reports failure.
    EXPECT_FALSE(manager.InitializeAllTypes());
    EXPECT_NE(std::string::npos,
              log.Text().find("InitializeAllTypes: the types are already numbered; the numbering is kept."));
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(before[i].typeIndex, records[i]->derivedFromInfo.typeIndex) << records[i]->className;
        EXPECT_EQ(before[i].descendantCount, records[i]->derivedFromInfo.descendantCount) << records[i]->className;
    }
    EXPECT_EQ(4u, types.Count);
    // Behaviour at index 2 lies within Component's range of 1 to 2, while NamedObject at 3 lies
    // outside it. The queries must still work after the refusal.
    EXPECT_TRUE(manager.IsDerivedFromClassID(8, 2));
    EXPECT_FALSE(manager.IsDerivedFromClassID(130, 2));

    // A class registered after numbering has no index; numbering again takes it in.
    Tavlo::Type late = {};
    MakeDesc(manager, late, "Late", 300, &component);
    // This third call is accepted because of the new class. The order becomes Object, Component,
    // Behaviour, Late, NamedObject: Late takes index 3 and NamedObject moves to 4, so an index
    // read earlier may no longer be right.
    EXPECT_TRUE(manager.InitializeAllTypes());
    EXPECT_EQ(5u, types.Count);
    EXPECT_TRUE(manager.IsDerivedFromClassID(300, 2));
    EXPECT_TRUE(manager.IsDerivedFromClassID(8, 2));
    // Object's count grows from 4 to 5, showing that the counts of the ancestors are worked out
    // anew and not just the index of the added class.
    EXPECT_EQ(5u, object.derivedFromInfo.descendantCount);
}

TEST_F(TypeRegistry, EightThreadsAskingForOneUnknownStubGetOneRecord)
{
    const int kThreads = 8;
    const RTTI* results[kThreads] = {};
    // Holds the threads until all of them have started, so that the first requests for ID 4711
    // arrive as close together as possible and really compete to create the stub.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                start.arrive_and_wait();
                // Each thread writes only its own element, so the array needs no lock. The main
                // thread reads it after joining them all.
                results[t] = s_Registry->Manager().GetDeserializationStubForPersistentTypeID(4711);
                // Keep readers and writers mixed on other IDs as well.
                for (int i = 0; i < 50; ++i)
                    s_Registry->Manager().GetDeserializationStubForPersistentTypeID(5000 + (i + t) % 20);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(nullptr, results[0]);
    // Pointer equality is the point here: two records with equal content would still mean that the
    // stub was created twice.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(results[0], results[t]);
    EXPECT_STREQ("[UNREGISTERED]", results[0]->className);
    EXPECT_STREQ("", results[0]->classNamespace);
    EXPECT_EQ(4711, results[0]->persistentTypeID);
    EXPECT_EQ(-1, results[0]->size);
    EXPECT_EQ(nullptr, results[0]->factory);
    // A later request gets the same record, so code may keep the pointer it was given first.
    EXPECT_EQ(results[0], s_Registry->Manager().GetDeserializationStubForPersistentTypeID(4711));
    EXPECT_FALSE(s_Registry->Manager().IsDerivedFromClassID(4711, 0));
    // A stub is not a registered type. Asking for one must not make an unknown ID appear in the
    // normal lookup.
    EXPECT_EQ(nullptr, s_Registry->Manager().ClassIDToTypeInfo(4711));
}

TEST(ReadWriteLock, WritersExcludeReadersAndEachOther)
{
    ReadWriteLock lock;
    // Deliberately not atomic: the lock alone protects it, so a lock that fails to exclude writers
    // can lose increments or show up as a data race.
    int value = 0;
    // Atomic because several readers may be inside together and change it at the same time.
    std::atomic<int> readersInside{0};
    std::atomic<bool> violated{false};
    const int kThreads = 6;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                start.arrive_and_wait();
                for (int i = 0; i < 2000; ++i)
                {
                    // One round in four writes. Offsetting by t spreads the writes so that in any
                    // given round some threads read while others write.
                    if ((i + t) % 4 == 0)
                    {
                        lock.WriteLock();
                        // A writer that holds the lock must find no reader counted as inside.
                        if (readersInside.load() != 0)
                            violated = true;
                        ++value;
                        lock.WriteUnlock();
                    }
                    else
                    {
                        lock.ReadLock();
                        // The counter changes only while the read lock is held. Decrementing it
                        // after ReadUnlock would let a correctly admitted writer still see a
                        // reader inside.
                        readersInside.fetch_add(1);
                        // A real read, so that the thread sanitizer sees any missing ordering.
                        if (value < 0)
                            violated = true;
                        readersInside.fetch_sub(1);
                        lock.ReadUnlock();
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(violated.load());
    // Any four consecutive rounds contain one write whatever t is, so 2000 rounds give 500 writes
    // per thread, and 6 threads give 3000. A smaller value means lost updates.
    EXPECT_EQ(kThreads * 500, value);
}

// The global registry as the engine starts it: Object and the engine's own classes.
TEST(GlobalTypeRegistry, ObjectModelClassesAreRegisteredAndNumbered)
{
    // These static functions ask the global registry, unlike the tests above that use a manager of
    // their own.
    const Tavlo::Type* object = Tavlo::Type::FindTypeByPersistentTypeID(0);
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("Object", object->GetName());
    EXPECT_TRUE(object->IsAbstract());
    EXPECT_EQ(0u, object->GetRuntimeTypeIndex());
    const Tavlo::Type* named = Tavlo::Type::FindTypeByName("NamedObject");
    ASSERT_NE(nullptr, named);
    EXPECT_EQ(130, named->GetPersistentTypeID());
    // The direct base of NamedObject is EditorExtension, ID 18.
    EXPECT_EQ(18, Object::GetSuperClassID(130));
    // Object has no base and also gives 0, the same as an unknown ID. The result alone therefore
    // cannot tell a child of Object, Object itself and an unknown class apart.
    EXPECT_EQ(0, Object::GetSuperClassID(0));
    EXPECT_EQ(0, Object::GetSuperClassID(123456));
    EXPECT_STREQ("EditorExtension", Object::ClassIDToString(18));
    // The functions differ in how they report an unknown ID: the name is an empty string, while
    // the namespace is null.
    EXPECT_STREQ("", Object::ClassIDToString(123456));
    EXPECT_EQ(nullptr, Object::NamespaceFromClassID(123456));
    // The exact search must miss the lower-case name and report -1, since 0 is the valid ID of
    // Object.
    EXPECT_EQ(-1, Object::StringToClassID("namedobject"));
    EXPECT_EQ(130, Object::StringToClassIDCaseInsensitive("namedobject"));
    EXPECT_TRUE(Object::IsClassIDSealed(1002));
    EXPECT_FALSE(Object::IsClassIDSealed(123456));
    EXPECT_TRUE(TypeOf<TestDerivedObject>()->IsDerivedFrom<NamedObject>());
    EXPECT_FALSE(TypeOf<NamedObject>()->IsDerivedFrom<TestDerivedObject>());
    const Tavlo::Type* integer = Tavlo::Type::FindTypeByName("int");
    ASSERT_NE(nullptr, integer);
    EXPECT_EQ(100000, integer->GetPersistentTypeID());
    // Built-in types are registered without a size. The 0 also sets them apart from stubs and
    // stripped classes, which have -1.
    EXPECT_EQ(0, integer->GetSize());
    // No stub is made for -1, while an unregistered positive ID such as 777777 does get one.
    EXPECT_EQ(nullptr, Tavlo::Type::GetDeserializationStubForPersistentTypeID(-1));
    // A registered ID leads to the real record, so stubs appear only where nothing is known.
    EXPECT_EQ(named, Tavlo::Type::GetDeserializationStubForPersistentTypeID(130));
    EXPECT_STREQ("[UNREGISTERED]", Tavlo::Type::GetDeserializationStubForPersistentTypeID(777777)->GetName());
}
// Each core class's stripped registration exists and fills that class's own record: the record its
// real registration fills wherever the class is built in.
TEST(StrippedTypeRegistration, EveryCoreClassHasOneThatFillsItsOwnRecord)
{
    // Written as a number so that a row dropped from the table is noticed; a count derived from
    // the table itself would shrink along with it.
    ASSERT_EQ(82, kCoreClassCount);
    std::set<const Tavlo::Type*> records;
    for (int i = 0; i < kCoreClassCount; ++i)
    {
        const StrippedRow& stripped = kStrippedCoreClasses[i];
        // The core classes follow Object in the class table, in the same order.
        EXPECT_EQ(kAllClasses[i + 1].id, stripped.id) << kAllClasses[i + 1].fullName;
        // A set of addresses, so two rows that name the same class by mistake leave it one short
        // of the table's length.
        records.insert(stripped.record);
        const Tavlo::Type* built = Tavlo::Type::FindTypeByPersistentTypeID(stripped.id);
        // Compares addresses only if the global registry holds this very class. The ID may be
        // missing from this build, be registered as stripped, or belong to a class with another
        // name.
        if (built != nullptr && !built->IsStripped() && strcmp(built->GetName(), kAllClasses[i + 1].name) == 0)
        {
            EXPECT_EQ(built, stripped.record) << kAllClasses[i + 1].fullName;
        }
    }
    // Together with the ID checks this shows that each row has a record of its own.
    EXPECT_EQ(size_t(kCoreClassCount), records.size());
    // Classes this build has: their stripped registration must land on the record the engine uses.
    EXPECT_EQ(TypeOf<GameObject>(), FindStrippedRow(1)->record);
    EXPECT_EQ(TypeOf<Transform>(), FindStrippedRow(4)->record);
    EXPECT_EQ(TypeOf<NamedObject>(), FindStrippedRow(130)->record);
}

// A build that leaves out the code of every core class no other class derives from: each such
// class is registered stripped, the rest of the tree as usual.
class StrippedBuild : public testing::Test
{
protected:
    // Chooses the classes to strip, saves everything the stripped registrations will overwrite,
    // and only then builds the registry. That order matters, because constructing FullRegistry
    // already changes the global records.
    void SetUp() override
    {
        // Full names that occur as a base. The empty string from Object's row gets in too but
        // matches no class.
        std::set<std::string> bases;
        // Goes through the whole class table and not just the core part: DirectorPlayer has a
        // single child, Animator, which is a module class, and must still be kept.
        for (const ClassRow& row : kAllClasses)
            bases.insert(row.base);
        for (int i = 0; i < kCoreClassCount; ++i)
        {
            // Of the 82 core classes 15 serve as a base, so 67 are stripped. Leaving the bases in
            // ensures that no remaining class points to a record that was not registered.
            if (bases.count(kAllClasses[i + 1].fullName) == 0)
                m_Stripped.push_back(i);
        }
        // The stripped registrations fill the real records through the global registry; both are
        // put back afterwards for the tests that share this process.
        for (const StrippedRow& row : kStrippedCoreClasses)
            m_SavedRecords.push_back(*row.record);
        // Must be read before FullRegistry is built, as its constructor replaces the instance
        // through the function passed in.
        m_SavedInstance = TypeManager::ms_Instance;
        std::set<int> ids;
        for (int i : m_Stripped)
            ids.insert(kStrippedCoreClasses[i].id);
        // The lambda runs inside the constructor, after the manager exists and before the first
        // class is registered.
        m_Registry.reset(new FullRegistry(ids, [](TypeManager& manager) { TypeManager::ms_Instance = &manager; }));
    }
    void TearDown() override
    {
        // The old instance goes back before the registry is deleted, so the global pointer does
        // not refer to a destroyed manager.
        TypeManager::ms_Instance = m_SavedInstance;
        m_Registry.reset();
        // Restored after the registry is gone, so nothing in it still uses the records when their
        // old content returns.
        for (int i = 0; i < kCoreClassCount; ++i)
            *kStrippedCoreClasses[i].record = m_SavedRecords[size_t(i)];
    }

    std::vector<int> m_Stripped; // indices into kStrippedCoreClasses
    // Copies by value in the order of kStrippedCoreClasses, since TearDown puts them back by
    // index. All core records are saved, including those of classes that are not stripped.
    std::vector<Tavlo::Type> m_SavedRecords;
    // Borrowed from the global registry and only put back, so this fixture does not delete it.
    TypeManager* m_SavedInstance = nullptr;
    std::unique_ptr<FullRegistry> m_Registry;
};

TEST_F(StrippedBuild, StrippedClassesAreFoundByIDOnlyAndTheRestNumbersAsBefore)
{
    ASSERT_TRUE(m_Registry->Numbered());
    // Keeps the test from passing emptily: with a faulty selection the loop below might check few
    // classes or none.
    ASSERT_GT(m_Stripped.size(), 40u);
    TypeManager& manager = m_Registry->Manager();
    for (int i : m_Stripped)
    {
        const ClassRow& row = kAllClasses[i + 1];
        const StrippedRow& stripped = kStrippedCoreClasses[i];
        SCOPED_TRACE(row.fullName);
        // The ID leads to the class's real record, not to the slot FullRegistry set aside for it
        // in its own array.
        EXPECT_EQ(stripped.record, manager.ClassIDToTypeInfo(row.id));
        EXPECT_STREQ(row.name, stripped.record->GetName());
        EXPECT_STREQ(row.classNamespace, stripped.record->GetNamespace());
        EXPECT_EQ(row.id, stripped.record->GetPersistentTypeID());
        EXPECT_TRUE(stripped.record->IsStripped());
        EXPECT_EQ(-1, stripped.record->GetSize());
        // Without a base the record cannot take part in the tree, and without a factory no object
        // can be made from it, although its name and ID remain known.
        EXPECT_EQ(nullptr, stripped.record->GetBaseClass());
        EXPECT_EQ(nullptr, stripped.record->GetFactory());
        // Both kinds of name search must miss: a stripped class can be found by its ID alone.
        EXPECT_EQ(nullptr, manager.ClassNameToTypeInfo(row.name, false));
        EXPECT_EQ(nullptr, manager.ClassNameToTypeInfo(row.name, true));
        EXPECT_EQ(RTTI::DefaultTypeIndex, stripped.record->derivedFromInfo.typeIndex);
        EXPECT_EQ(RTTI::DefaultTypeIndex, manager.GetDerivedFromInfo(row.id).typeIndex);
        EXPECT_FALSE(manager.IsDerivedFromClassID(row.id, 0));
        // Not even derived from itself, the same answer an unknown ID gets, because it has no
        // index.
        EXPECT_FALSE(manager.IsDerivedFromClassID(row.id, row.id));
        // Readers of stored type references get the class's name back, not an "[UNREGISTERED]" stub.
        EXPECT_EQ(stripped.record, Tavlo::Type::GetDeserializationStubForPersistentTypeID(row.id));
        // The functions of Object go through the global registry, so these checks work because the
        // fixture installed its own manager there. The name is still given for an ID, but the way
        // back from name to ID reports -1.
        EXPECT_STREQ(row.name, Object::ClassIDToString(row.id));
        EXPECT_EQ(-1, Object::StringToClassID(row.name));
    }
    // The classes kept are numbered as a whole tree without the stripped ones.
    const int kept = kClassCount - int(m_Stripped.size());
    EXPECT_EQ(uint32_t(kept), manager.ClassIDToTypeInfo(0)->derivedFromInfo.descendantCount);
    // The built-in types still follow the class tree, and the stripped classes leave no gaps in
    // the array.
    EXPECT_EQ(uint32_t(kept + kBuiltinCount), m_Registry->Types().Count);
    const auto& types = m_Registry->Types();
    int mismatches = 0;
    for (uint32_t a = 0; a < types.Count; ++a)
    {
        EXPECT_FALSE(types.Types[a]->isStripped);
        for (uint32_t b = 0; b < types.Count; ++b)
        {
            // Repeats the comparison of the full registry on the smaller tree, since removing
            // classes shifts the indices and shortens the ranges of their ancestors.
            if (types.Types[a]->IsDerivedFrom(types.Types[b]) != DerivesByBaseChain(types.Types[a], types.Types[b]))
                ++mismatches;
        }
    }
    EXPECT_EQ(0, mismatches);
    // Texture2D stays (Cubemap derives from it) beside the module's textures; the stripped ones drop out.
    dynamic_array<const RTTI*> found;
    // Texture and BaseVideoTexture are abstract and left out by the last argument, which leaves
    // three of the ten concrete textures of the full registry.
    manager.FindAllDerivedClasses(manager.ClassNameToTypeInfo("Texture"), found, true);
    std::vector<std::string> names;
    for (const RTTI* type : found)
        names.push_back(type->className);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"MovieTexture", "Texture2D", "WebCamTexture"}), names);
}

} // namespace
