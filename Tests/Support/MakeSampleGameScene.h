#pragma once
// The sample game's data folder as a built game has it: "globalgamemanagers" (every global manager
// with its defaults, the build settings listing one scene, and the script manager listing
// "SampleGame.dll"), "globalgamemanagers.assets" (the preload table and the script assets of
// "SampleGame.Turner" and "SampleGame.ArrowKeyMover"), "level0" (the first scene: a camera looking
// at a turning, checkered cube, a directional light, a smaller orange cube moved with the arrow
// keys, the render settings, and the scene's own assets: lit textured shader, textures decoded from
// PNG bytes, cube mesh, materials), and the managed runtime with the engine's and the game's
// assemblies.
// Every file goes through the test writers of the format, so it loads through the real readers.
//
// The object model must be up (the scene is built from engine objects in memory); main thread.
// The objects made for the files are destroyed again before it returns.
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/LightProbes.h"

class SceneWriter;
class Shader;
namespace SampleGameObjects
{
class MadeObjects;
}

// The rate the turning cube's script turns it at, in degrees per second.
constexpr float kSampleGameTurnerDegreesPerSecond = 40.0F;

struct SampleGameOptions
{
    // Turning cubes beside the first, in a grid behind it (a frame benchmark's load); each has the
    // turning script.
    int extraTurners = 0;
    // Every quality level without vertical sync, so frames follow one another unpaced (for timing).
    bool unpacedFrames = false;
    // Symbolic links to the runtime's files in place of copies (faster for temporary folders).
    bool linkRuntime = false;
    // The lit shader's stored program table claims more bytes than its packed block can give, so
    // the player refuses the table and both cube materials draw with the error shader.
    bool refusedLitShaderTable = false;
    // Game objects beside the scene's, each with scripts of a further game assembly (copied into
    // "Managed" and listed after the game's own). Their behaviours are stored as this writer has
    // them, without the runtime: without their scripts' fields.
    struct ScriptedObject
    {
        std::string name;
        std::vector<std::string> classNames; // in the assembly's namespace
        // Where the object stands, and a 2D rigid body on it (its interpolation mode; -1 none).
        float y = 0.0f;
        int rigidbody2DInterpolation = -1;
        // A 2D box collider of this size on it (none while a component is 0).
        float boxCollider2DWidth = 0.0f;
        float boxCollider2DHeight = 0.0f;
        // An Animator on it (without a controller) stored with this culling mode; -1 none.
        int animatorCullingMode = -1;
        // A 3D rigid body (its interpolation mode; -1 none) and a box collider of this size (none
        // when it is zero).
        int rigidbodyInterpolation = -1;
        Vector3f boxColliderSize = Vector3f(0.0f, 0.0f, 0.0f);
    };
    std::string extraAssemblyPath; // the file's name is its name in "Managed"
    std::string extraNamespace;
    std::vector<ScriptedObject> extraScriptedObjects;
    // The camera's rendering path (the camera's values: 0 vertex lit, 1 forward, 2 the older deferred
    // lighting, 3 deferred shading) and its HDR switch.
    int renderingPath = 1;
    bool hdr = false;
    // The anti-aliasing samples of every quality level (0 keeps the stored defaults).
    int antiAliasing = 0;
    // The player settings' colour space is linear (gamma otherwise).
    bool linearColorSpace = false;
    // A listener on the camera and, on an object of its own, a source that plays on awake a clip
    // of one second of a sine at 44.1 kHz (Ogg Vorbis, 1 kHz at amplitude 0.5 unless asked
    // otherwise) from "sharedassets0.resource" beside the scene's assets.
    bool audio = false;
    float audioFrequency = 1000.0F;
    float audioAmplitude = 0.5F;
    // The stored audio settings switch audio off.
    bool disableAudio = false;
    // The speaker's clip is streamed from its resource file while it plays.
    bool streamedAudio = false;
    // The speaker's source loops its clip (an ambient sound, heard from the start to the end).
    bool loopedAudio = false;
    // The physics corner of the game, left of the cubes: a grey ground slab of 2.5 x 2.5 units under
    // the crate (a box collider, its top at kSampleGameGroundTop), a crate of kSampleGameCrateSize (a rigid body with a
    // box collider of the bouncy physic material "Bouncy": bounciness 0.6, the larger bounce of the two surfaces)
    // dropped from kSampleGameCrateStart with the game's "Crate" script, and a trigger volume
    // "Trigger Volume" (a box collider, not drawn) that it falls through on its way down and that
    // its bounces stay below; a particle system "Bounce Dust" (pale yellow "Sample/Vertex Color"
    // quads in world space, emitting nothing by itself) that the crate's script moves to each
    // bounce and bursts from. The crate's source (not playing on awake) holds the clip "Knock",
    // stored after the hum in "sharedassets0.resource", which the script plays at each bounce.
    // A screen-space canvas holds the label "Bounce Label" (the game's "BounceLabel" script, in the
    // built-in resources' dynamic font, Debian's DejaVu Sans) that shows "Bounces: N" from the
    // crate's count. Behind the crate a door "Door" (the game's "Door" script; a hinge with the
    // drawn "Door Panel" under it) stands closed, its Animator playing the stored controller "Door
    // Controller" over the clips "Door Closed" and "Door Open"; the crate's script has it open when
    // it comes to rest, and a left click on the canvas's "Door Button" (the game's "DoorButton"
    // script) opens or shuts it in turn.
    bool crate = false;
    // The lit corner of the game: the ground is a floor under the cubes and the crate alike, every
    // lit object casts and receives the directional light's hard shadows (the lit shader with its
    // shadow-caster pass and falloff, the quality levels' shadows drawn within
    // kSampleGameShadowDistance), a pale green point light (kSampleGamePointLight) and a pale blue
    // spot light (kSampleGameSpotLight, shining straight down) light the ground.
    bool lights = false;
    // The physics frame benchmark's load: this many boxes of kSampleGameFallingBoxSize (rigid
    // bodies with box colliders), kSampleGameFallingBoxColumns to a row 1 unit apart from x = -20
    // and z = 5 on, each dropped from 0.5, 1 or 1.5 units (by its index, in turn) above a
    // ground box 60 units square whose top is at kSampleGameGroundTop, which carries the game's
    // "RestCounter" script.
    int fallingBoxes = 0;
    // The directional light's rotation (Euler angles in degrees) and, with lights, whether it casts
    // its shadows (ways to see that a frame's check notices the lighting being wrong).
    Vector3f sunAngles = Vector3f(50.0F, -30.0F, 0.0F);
    bool sunShadows = true;
    // With lights, whether the point and the spot light are there.
    bool groundLights = true;
    // Cluster-input entries the project declares (in its stored cluster-input manager): the name,
    // the device on its server ("host:port"), the channel, button or sensor and the type (0 button,
    // 1 axis, 2 tracker, 3 custom).
    struct ClusterInputEntry
    {
        std::string name;
        std::string deviceName;
        std::string serverUrl;
        int index = 0;
        int type = 0;
    };
    std::vector<ClusterInputEntry> clusterInputs;
};
constexpr float kSampleGameFallingBoxSize = 0.5F;
constexpr int kSampleGameFallingBoxColumns = 40;
constexpr float kSampleGameShadowDistance = 20.0F;
const Vector3f kSampleGamePointLight(1.0F, -0.4F, -0.4F);
const Vector3f kSampleGameSpotLight(-0.5F, 1.5F, -0.8F);
constexpr float kSampleGameGroundTop = -1.0F;
constexpr float kSampleGameCrateSize = 0.5F;
const Vector3f kSampleGameCrateStart(-1.75F, 2.5F, 0.0F);
// The tone of the knock the crate's source plays at each bounce (a quarter second, fading fast).
constexpr float kSampleGameKnockFrequency = 1500.0F;
// The bounce label's rectangle, anchored to the top right corner of the view (clear of the crate,
// which starts in the top left) whatever the view's size: its top right corner this many pixels in
// from the view's (x leftwards, y downwards).
const Vector2f kSampleGameBounceLabelInset(5.0F, 6.0F);
const Vector2f kSampleGameBounceLabelSize(110.0F, 24.0F);
// The door behind the crate (a unit panel 0.1 deep, standing on the ground, its middle here when
// shut), hinged at its left edge, and how far about the upright (away from the camera), in how
// many seconds, it swings open and shut.
const Vector3f kSampleGameDoorClosed(-1.75F, -0.5F, 1.1F);
constexpr float kSampleGameDoorSwingDegrees = -90.0F;
constexpr float kSampleGameDoorSeconds = 1.0F;
// The door's button, anchored to the lower right corner of the view: its lower right corner this
// many pixels in from the view's (x leftwards, y upwards).
const Vector2f kSampleGameDoorButtonInset(10.0F, 4.0F);
const Vector2f kSampleGameDoorButtonSize(40.0F, 24.0F);

// False, with the reason in error, when a file cannot be written or the scene does not hold together.
bool WriteSampleGame(const std::string& folder, const SampleGameOptions& options, std::string* error);

// A game whose one scene shows a shadowed light's shadow: a camera looking along +z, a white plane
// (the unit quad scaled to planeSize, facing the camera, casting nothing) at z = planeZ drawn with
// the lit shadowed sample shader, a hard-shadowed light of the given type (range 20, a spot of
// 100 degrees shining along +z) and, with occluder, a red unit cube with a shadow-caster pass
// between them; no ambient light. The runtime's files are linked, not copied. The shadow is
// where the cube hides the plane from lightPosition.
struct ShadowedLightGameOptions
{
    int lightType = 2; // 0 spot, 2 point
    bool occluder = true;
    Vector3f cameraPosition = Vector3f(0.0F, 0.0F, -5.0F);
    float fieldOfView = 60.0F;
    Vector3f lightPosition = Vector3f(1.5F, 0.0F, -3.0F);
    Vector3f occluderPosition = Vector3f(0.0F, 0.5F, 0.0F);
    float planeZ = 2.0F;
    float planeSize = 8.0F;
};
bool WriteShadowedLightGame(const std::string& folder, const ShadowedLightGameOptions& options, std::string* error);

// A game whose one scene holds a camera at (0, 0, -5) looking along +z over a black background and,
// at the origin, a particle system that plays on awake: one burst at time 0 of particles, red, of
// the given size and start speed, living the given time, drawn with "Sample/Vertex Color" in the
// given render mode; born at the emitter's origin, or on its default cone (radius 1, opening 25
// degrees along +z). With a script class, the emitter carries that behaviour of the player
// scripts' fixture assembly. The runtime's files are linked, not copied.
struct ParticleGameOptions
{
    int burst = 30;
    float lifetime = 1.0F;
    float size = 1.0F;
    float speed = 0.0F;
    bool cone = false;
    int renderMode = 0;
    // Colour over lifetime from white at birth to black at death (the particles darken as they age).
    bool darkenOverLifetime = false;
    // Gravity's share on the particles (the initial module's modifier).
    float gravity = 0.0F;
    // With floor, a plane of the collision module at height floorY, facing up: falling particles
    // land on it and stay (no bounce), and the emitter and the plane hear "OnParticleCollision".
    bool floor = false;
    float floorY = -1.5F;
    std::string scriptClass;
};
bool WriteParticleGame(const std::string& folder, const ParticleGameOptions& options, std::string* error);

// A lit game: a camera at (0, 0, -10) looking along +z (60 degrees, far plane 100) over a dark
// background, whose culling mask leaves out layer kLitGameHiddenLayer, and a wall of
// kLitGameColumns x kLitGameRows unit-spaced cubes of size 0.6 facing it at z = 5, drawn with the
// lit shader (a forward-base and an additive pass, no attenuation: a light that reaches a cube at
// all lights its faces fully). The cubes stand on three layers (LitGameCube). A dim white
// directional light shines along +z; three point lights of range kLitGamePointRange stand one unit
// in front of their cubes: red, green (which leaves out layer kLitGameUnlitLayer) and blue; a yellow
// spot light with a cookie shines along +z from four units in front of its cube. No ambient light.
// With scripts, further cubes carry behaviours of that assembly (the script objects are stored
// without their fields). The runtime's files are linked, not copied.
constexpr int kLitGameColumns = 20;
constexpr int kLitGameRows = 10;
constexpr int kLitGameUnlitLayer = 8;
constexpr int kLitGameHiddenLayer = 10;
constexpr float kLitGamePointRange = 1.5F;
struct LitGameCube
{
    Vector3f position;
    int layer;
};
// The wall's cube in column (0 leftmost, as seen) and row (0 lowest).
LitGameCube GetLitGameCube(int column, int row);
// The columns and rows of the cubes that the lights stand before.
struct LitGameLightSpot
{
    int column, row;
};
constexpr LitGameLightSpot kLitGameRedLight = {3, 2};
constexpr LitGameLightSpot kLitGameGreenLight = {10, 5};
constexpr LitGameLightSpot kLitGameBlueLight = {16, 7};
constexpr LitGameLightSpot kLitGameSpotLight = {6, 7};

struct LitGameOptions
{
    struct ScriptedCube
    {
        std::string name;
        Vector3f position;
        std::vector<std::string> classNames; // in the assembly's namespace
        bool rendererEnabled = true;
    };
    std::string scriptAssemblyPath; // the file's name is its name in "Managed"
    std::string scriptNamespace;
    // After the wall, in this order (so later in the renderer scene than every wall cube).
    std::vector<ScriptedCube> scriptedCubes;
    // A second camera where the first stands, drawn after it into the lower left quarter of the view.
    bool secondCamera = false;
};
bool WriteLitGame(const std::string& folder, const LitGameOptions& options, std::string* error);

// A game whose one scene holds a camera clearing to black and a screen-space overlay canvas with two
// elements of the sample game's "CanvasQuad" script: "Red" 20 pixels left of the screen's centre and
// "Blue" 20 pixels right of it, each an 80-pixel square the script makes (so they overlap by 40
// pixels, Blue drawn over Red), its rectangle the same square; Blue turns green on its third update;
// a left click makes each log whether it hit its rectangle, and then the game quits. A third,
// "Alpha", 80 pixels below the centre, draws red in the built-in "UI/DefaultETC1" material with an
// alpha texture of red 0.25. The runtime's files are linked, not copied.
bool WriteCanvasGame(const std::string& folder, std::string* error);

// A game whose one scene holds a camera clearing to dark blue and a screen-space overlay canvas
// with labels: elements whose rectangles have their top left at topLeft (pixels from the screen's
// centre, y up) and are size large, each with options.labelClass of the script assembly (which
// shows text on it, see the managed CanvasLabel). The built-in resources carry the dynamic font
// "Arial.ttf" holding the font file at fontPath. The runtime's files are linked, not copied.
struct TextGameOptions
{
    struct Label
    {
        std::string name;
        Vector2f topLeft;
        Vector2f size;
    };
    std::string scriptAssemblyPath; // the file's name is its name in "Managed"
    std::string scriptNamespace;
    std::string labelClass;
    std::vector<Label> labels;
    std::string canvasClass; // a further script on the canvas's object when not empty
    std::string fontPath;
};
bool WriteTextGame(const std::string& folder, const TextGameOptions& options, std::string* error);

// A game whose one scene holds a hilly terrain of 513 x 513 samples, terrainSize wide, at the
// origin, drawn as one colour ("Sample/Unlit Color" in green through the terrain's template
// material, every patch with it), seen from above its near edge (cameraHeight over the highest
// ground, looking along +z and pitchDegrees down) over a magenta background: the ground fills the
// view, so a magenta pixel of the view is a crack between patches. The runtime's files are linked,
// not copied. With layerTexture the terrain has no template: its near patches are drawn by
// "Nature/Terrain/Diffuse" (found by name through the script mapper, as "Diffuse" finds the unlit
// colour shader) with layer 0, an orange and blue checker texture of 2 x 2 squares a repeat, repeated
// every terrainSize / 10 along both axes.
struct TerrainGameOptions
{
    float terrainSize = 400.0F;
    float terrainHeight = 60.0F;
    float cameraHeight = 25.0F;
    float pitchDegrees = 45.0F;
    float pixelError = 5.0F;
    bool layerTexture = false;
    // With grassDistance above 0 the terrain also draws its details up to that distance: a grass
    // blade of kTerrainGameGrassColor (a texture prototype of 1 to 1.5 by 1 to 1.5, every sample of a
    // 512 x 512 detail map one blade) drawn by "Hidden/TerrainEngine/Details/WavingDoublePass" (and
    // the other two detail shaders) as the blade's vertex colour, both faces.
    float grassDistance = 0.0F;
    // With trees the terrain draws its trees too: a grid of one mesh tree (a cube 2 wide, 6 high,
    // its lower half in the ground) every 5 units from x 150 to 250 and z 20 to 390, drawn in
    // kTerrainGameTreeColor by "Sample/Terrain Tree" near the camera. Its billboards (drawn by
    // "Hidden/TerrainEngine/BillboardTree" as the billboard's vertex colour, both faces, none past
    // the tree distance) are kTerrainGameBillboardColor for the trees within 149 of the camera's
    // ground point and kTerrainGameFarBillboardColor for those beyond 151 (none in between).
    bool trees = false;
    float treeDistance = 150.0F;
    float treeBillboardDistance = 40.0F;
    float treeCrossFadeLength = 5.0F;
    // With lodTreeDistance above 0 the terrain holds one LOD tree instead, that far ahead of the
    // camera along +z at the camera's x, at instance scale 4: its LOD group (size 6) shows a
    // kTerrainGameTreeColor box 8 wide and 24 high nearer than about 41 units, a
    // kTerrainGameLODTreeColor one of that size up to about 208, and beyond that (to about 2080) a
    // kTerrainGameBillboardColor billboard of that size drawn by "Sample/Billboard Outline".
    float lodTreeDistance = 0.0F;
};
const ColorRGBA32 kTerrainGameGrassColor(255, 230, 0, 255);
const ColorRGBA32 kTerrainGameTreeColor(255, 0, 0, 255);
const ColorRGBA32 kTerrainGameBillboardColor(0, 0, 255, 255);
const ColorRGBA32 kTerrainGameFarBillboardColor(0, 255, 255, 255);
const ColorRGBA32 kTerrainGameLODTreeColor(255, 255, 0, 255);
bool WriteTerrainGame(const std::string& folder, const TerrainGameOptions& options, std::string* error);
// The shader the tree renderers find by name ("Hidden/TerrainEngine/BillboardTree") for the mesh
// trees' billboards, as the terrain games draw them (the billboard's vertex colour, both faces, none
// past the tree distance), stored with the scene's assets; null when it cannot be made.
Shader* AddTerrainTreeBillboardShader(SampleGameObjects::MadeObjects& made, SceneWriter& sceneAssets);

// A game of 3D physics: a scene of a camera and the objects asked for, each a root at its position
// with, when asked, a box collider (size) or a sphere collider (radius), possibly a trigger, a
// rigid body (its gravity and kinematic switches) and behaviours of the player scripts' fixture
// assembly (stored without their fields). The runtime's files are linked, not copied.
struct PhysicsGameObject
{
    std::string name;
    Vector3f position = Vector3f(0.0F, 0.0F, 0.0F);
    Vector3f boxSize = Vector3f(0.0F, 0.0F, 0.0F); // none when zero
    float sphereRadius = 0.0F;                     // none when zero
    bool isTrigger = false;
    bool rigidbody = false;
    bool useGravity = true;
    bool isKinematic = false;
    std::vector<std::string> classNames = {}; // in the "PlayerScripts" namespace
    // A MeshCollider on the sample quad mesh (named "Quad", stored with the scene's assets) laid
    // flat facing up under this uniform scale: corners (-s/2, 0, -s/2) .. (s/2, 0, s/2) in the
    // object's space, triangles (0, 1, 2) over the -x side of the diagonal and (0, 2, 3) over the
    // +x side. None when zero.
    float flatQuadMeshScale = 0.0F;
    // A CharacterController with the sizes it takes on an object that draws nothing (radius 0.5,
    // height 2, centre on the transform).
    bool characterController = false;
    // The root's turn, applied after the flat quad's own (so a quad turned about z is a ramp).
    Quaternionf rotation = Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
};
// With guiTextureShader the script mapper also lists "Hidden/Internal-GUITexture", which GUI
// textures and the software cursor draw with.
bool WritePhysicsGame(const std::string& folder, const std::vector<PhysicsGameObject>& objects, std::string* error,
                      bool guiTextureShader = false);

// The same game with joints: each on the object named, a "FixedJoint", "HingeJoint", "SpringJoint",
// "CharacterJoint" or "ConfigurableJoint" (with its stored defaults), tied to the body of the
// object named (none: the world), with its break force, anchor and axis, a hinge's limits and a
// spring joint's spring when asked.
struct PhysicsGameJoint
{
    std::string object;
    std::string kind = "FixedJoint";
    std::string connectedTo = {};
    float breakForce = std::numeric_limits<float>::infinity();
    Vector3f anchor = Vector3f(0.0F, 0.0F, 0.0F);
    Vector3f axis = Vector3f(1.0F, 0.0F, 0.0F);
    bool useLimits = false;
    float min = 0.0F, max = 0.0F;
    float spring = 0.0F, damper = 0.0F; // a "SpringJoint"'s, when the spring is above 0
};
bool WritePhysicsJointGame(const std::string& folder, const std::vector<PhysicsGameObject>& objects,
                           const std::vector<PhysicsGameJoint>& joints, std::string* error,
                           bool guiTextureShader = false);

// A 2D physics game: a camera at (0, 0, -10) and, each on a root of its own, the objects asked for
// with a 2D rigid body (of the body type; none when it is -1, the stored default gravity scale 1
// unless given), a 2D box or circle collider (none while the size or radius is 0), and behaviours of
// the player scripts' fixture assembly (stored without their fields), and a joint. The runtime's files are
// linked, not copied.
struct Physics2DGameOptions
{
    struct Object
    {
        std::string name;
        Vector3f position = Vector3f(0.0F, 0.0F, 0.0F);
        int bodyType = -1; // 0 dynamic, 1 kinematic, 2 static
        float gravityScale = 1.0F;
        int collisionDetection = 0; // 0 discrete, 1 continuous
        float boxWidth = 0.0F;
        float boxHeight = 0.0F;
        float circleRadius = 0.0F;
        std::vector<std::string> scriptClasses = {}; // in the assembly's namespace
        // A joint to the ground (needs the body): 1 a distance joint to the ground point
        // connectedAnchor (its distance configured from the poses), 2 a hinge about the point
        // anchor of the object (turned by a motor of hingeMotorSpeed degrees per second when not 0).
        int jointType = 0;
        Vector2f anchor = Vector2f(0.0F, 0.0F);
        Vector2f connectedAnchor = Vector2f(0.0F, 0.0F);
        float hingeMotorSpeed = 0.0F;
    };
    std::vector<Object> objects;
};
bool WritePhysics2DGame(const std::string& folder, const Physics2DGameOptions& options, std::string* error);

// A 2D joints game: a camera at (0, 0, -10) and bodies driven through the joint scripting interface
// by the player scripts' "JointDriver2D": "Breaker", a circle hinged to the ground at (-6, 5) whose
// script sets a break force of 0; "Rope", a circle at (-3, 4) on a rope of length 3 from the ground
// point (-3, 5); "Slider", a box at (0, 3) sliding vertically, its motor set by script; "Car", a
// static box at (3, 3) whose wheel joint holds "Tyre", a circle at (3, 1.5), its motor set by script;
// "Target", a box at (6, 3) whose target joint's target the script moves 2 to the right; and
// "Welded", a box at (9, 3) to which the script adds a fixed joint. Below them, changed by the same
// script at set frames: "Spinner" and "Snapper", circles at (-6, -2) and (-3, -2) hinged at their
// centres to the ground within (-45, 45) degrees with a break torque of 100, their motors off;
// "Lift", a box at (0, -2) on a vertical slide from the ground point (0, 0), its motor up at one
// unit per second within translations (1.5, 2.5); "Seeker", a box at (6, -2) with a target joint
// holding it where it stands. The runtime's files are linked.
bool WritePhysics2DJointsGame(const std::string& folder, std::string* error);

// A 2D game whose "Teleporter2D" scripts move bodies by their transforms: a crate rests asleep on
// "Shelf" (a static body with a box collider) until the shelf is moved away below it; "Pillar" (a
// box whose x is frozen) is moved sideways as it starts.
bool WritePhysics2DTeleportGame(const std::string& folder, std::string* error);

// A game whose one scene holds a camera with a listener at the origin looking along +z and, one
// unit in front of it, a "Speaker" whose source plays on awake a clip of one second of a 1 kHz
// sine at 44.1 kHz (amplitude 0.5, Ogg Vorbis, "Sine", from "sharedassets0.resource"), with the
// player scripts' "OneShotAfterClip" on it, and a "Broken Speaker" beside it whose source (the same
// clip, not playing on awake) carries "DestroyedAudioSourceCaller". The runtime's files are linked,
// not copied.
// The speaker's script may be another of the player scripts; a streamed clip plays from its
// resource file while it plays.
bool WriteAudioScriptGame(const std::string& folder, std::string* error, const char* speakerScript = "OneShotAfterClip",
                          bool streamed = false);

// A game whose one scene holds a camera at (0, 0, -5) looking along +z, a light and, at the origin,
// a lit cube "Animated" with an Animator playing a stored controller over two stored clips: its
// default state "Slide" loops the cube's position from the origin to kAnimatedGameSlideEnd in
// kAnimatedGameSlideSeconds, the second state "Rest" holds it at the origin (reached on the trigger
// "Open"). With a script class, the cube carries that behaviour of the given assembly. The
// runtime's files are linked, not copied.
const Vector3f kAnimatedGameSlideEnd(2.0F, 0.0F, 0.0F);
constexpr float kAnimatedGameSlideSeconds = 1.0F;
struct AnimatedGameOptions
{
    std::string scriptAssemblyPath; // the file's name is its name in "Managed"
    std::string scriptNamespace;
    std::string scriptClass;
    // When named, a state machine behaviour of that class (same assembly and namespace) on every
    // state of the controller's layer.
    std::string behaviourClass;
    // The Animator plays an override controller of the controller that puts "Lift" (the cube's
    // position from the origin up to kAnimatedGameLiftEnd in kAnimatedGameSlideSeconds, looping)
    // in the place of the controller's first clip.
    bool overrideFirstClip = false;
    // The Animator applies root motion.
    bool applyRootMotion = false;
    // The cube carries a kinematic rigid body (no gravity).
    bool kinematicBody = false;
    // The humanoid game's state plays its clip mirrored.
    bool mirroredHumanoid = false;
    // The Animator's stored culling mode, and the script class on the camera in the place of the
    // cube.
    int cullingMode = 0;
    bool scriptOnCamera = false;
    // The humanoid game's avatar is stored with its head bone past its human skeleton, as corrupt
    // data would have it.
    bool corruptAvatar = false;
    // The humanoid game's bones are optimised away but these (paths below the Animator's object)
    // and the right hand, which holds a drawn cube.
    bool optimisedHumanoid = false;
    std::vector<std::string> exposedBones;
    // The humanoid game's controller has two more layers, each a state playing a clip of its own at
    // weight 1: "Upper" overrides kHumanoidGameUpperValues under a body mask of one of them (the
    // first), "Lean" adds kHumanoidGameLeanValues (its clip's reference pose all zeros) under a mask
    // of the first of them; the first layer's
    // mask leaves out kHumanoidGameDroppedSlot's muscle.
    bool layeredHumanoid = false;
    // The cube holds a small drawn cube "Hips" at kRootMotionBoneGameHips, and its Animator a generic
    // avatar of the two whose root-motion bone is "Hips".
    bool rootMotionBone = false;
    // When above 0, the blended game's controller has a second layer "Turn", additive at this
    // weight, whose one state "Turning" plays "Spin" (its reference pose the clip's start).
    float additiveSpinWeight = 0.0F;
};
const Vector3f kAnimatedGameLiftEnd(0.0F, 2.0F, 0.0F);
bool WriteAnimatedGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error);

// The animated game's cube with another controller (SetBlendTestController's) over four stored
// clips: "Walk" mixes "Right" (the cube's position from the origin to kBlendedGameRightEnd) and
// "Up" (to kBlendedGameUpEnd) by "Mix", "Rest" holds it at the origin, "Spin" turns it about +y
// by kBlendedGameSpinDegrees; each clip lasts kAnimatedGameSlideSeconds and loops.
const Vector3f kBlendedGameRightEnd(2.0F, 0.0F, 0.0F);
const Vector3f kBlendedGameUpEnd(0.0F, 2.0F, 0.0F);
constexpr float kBlendedGameSpinDegrees = 180.0F;
bool WriteBlendedAnimatedGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error);

// The animated game's cube walking by root motion (options.applyRootMotion as given): its default
// state "Walk" plays a clip whose root moves by kRootMotionGameStride each kAnimatedGameSlideSeconds,
// looping; "Rest" (reached on the trigger "Open" in 0.25 s) a clip whose root stays put. No curve
// binds to the cube's transform: only root motion moves it.
const Vector3f kRootMotionGameStride(1.0F, 0.0F, 0.5F);
bool WriteRootMotionGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error);

// The root-motion game on a generic avatar's root-motion bone (options.rootMotionBone set): "Walk"
// moves "Hips" from kRootMotionBoneGameHips by kRootMotionGameStride each kAnimatedGameSlideSeconds,
// looping, and carries that walk as its motion; "Rest" holds the hips and carries none.
const Vector3f kRootMotionBoneGameHips(0.0F, 1.0F, 0.0F);
bool WriteRootMotionBoneGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error);

// A game of navigation: a camera and a floor baked as one navigation tile of unit cells
// kNavGameCellsX x kNavGameCellsZ from the origin along +x and +z, split into two rooms by a wall one
// cell thick at x = kNavGameWallX with a door where z is within kNavGameDoorHalfWidth of
// kNavGameDoorZ; the scene's navigation settings name the mesh. Each agent is a root at its position with a
// NavMeshAgent of the given speed, radius and stopping distance and the player scripts' "NavWalker" behaviour. The
// runtime's files are linked, not copied.
constexpr int kNavGameCellsX = 21;
constexpr int kNavGameCellsZ = 10;

constexpr float kNavGameWallX = 10.5F;
constexpr float kNavGameDoorZ = 5.0F;
constexpr float kNavGameDoorHalfWidth = 1.0F;
struct NavGameAgent
{
    std::string name;
    Vector3f position;
    float speed = 3.5F;
    float radius = 0.5F;
    float stoppingDistance = 0.0F;
};
bool WriteNavMeshGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error);
// WriteNavMeshGame's floor baked as tiles of kNavTiledGameTileCells cells a side (three along x, two
// along z), so that every way from room to room crosses tile borders.
constexpr int kNavTiledGameTileCells = 7;
bool WriteNavMeshTiledGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error);

// A game of navigation paths: one tile of unit cells kNavPathGameCellsX x kNavPathGameCellsZ, all
// walkable, with a block of mud (area kNavPathGameMudArea) over cells x 8-12, z 0-7; each agent as in
// WriteNavMeshGame, with the player scripts' "NavPathWalker" behaviour, which acts by its object's name.
constexpr int kNavPathGameCellsX = 21;
constexpr int kNavPathGameCellsZ = 16;
constexpr int kNavPathGameMudArea = 3;
bool WriteNavMeshPathGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error);
// The mud field of WriteNavMeshPathGame with the player scripts' "NavQueryProbe" behaviour on every
// agent: its base offset, rays and samples along its path, logged.
bool WriteNavMeshQueryGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error);

// A game of navigation obstacles: one open tile of unit cells kNavObstacleGameCellsX x
// kNavObstacleGameCellsZ, the agents as in WriteNavMeshGame and roots with a NavMeshObstacle box of
// the given extents and carving, everything with the player scripts' "NavObstacleWalker" behaviour.
constexpr int kNavObstacleGameCellsX = 21;
constexpr int kNavObstacleGameCellsZ = 11;
struct NavGameObstacle
{
    std::string name;
    Vector3f position;
    Vector3f extents;
    bool carve = false;
    // 1 stores the obstacle as older data did: an upright capsule of radius extents.x and height
    // 2 × extents.y standing on its origin, by "m_Radius" and "m_Height".
    int storedVersion = 3;
};
bool WriteNavMeshObstacleGame(const std::string& folder, const std::vector<NavGameAgent>& agents,
                              const std::vector<NavGameObstacle>& obstacles, std::string* error);

// A game of an off-mesh link: the floor of WriteNavMeshGame with the wall a gap and no door, each
// link an "OffMeshLink" root whose ends are the roots "<name> Start" and "<name> End" at the given
// points, and the agents as in WriteNavMeshGame, everything with the player scripts' "NavJumper".
struct NavGameLink
{
    std::string name;
    Vector3f start;
    Vector3f end;
    bool bidirectional = true;
};
// scriptClass: the behaviour on every object ("NavLinkReporter" reports and switches links).
bool WriteNavMeshLinkGame(const std::string& folder, const std::vector<NavGameAgent>& agents,
                          const std::vector<NavGameLink>& links, std::string* error,
                          const char* scriptClass = "NavJumper");

// A game of steering: one tile of unit cells kNavSteeringGameCellsX x kNavSteeringGameCellsZ, two
// rooms (x 0-8 and 22-30, the whole depth) joined by a corridor four cells wide (x 8-22, z 5-9); the
// agents as in WriteNavMeshGame with the player scripts' "NavSteerer", each bound for the point
// mirrored through the floor's middle.
constexpr int kNavSteeringGameCellsX = 30;
constexpr int kNavSteeringGameCellsZ = 14;
bool WriteNavMeshSteeringGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error);

// A game whose one scene holds a camera and a "Downloader" object carrying the player scripts'
// behaviour of that class ("WebDownloadProbe" downloads the URL in its environment's WEB_PROBE_URL
// and posts a form beside it; "WebRequestProbe" does the same with web requests). The runtime's
// files are linked, not copied.
bool WriteWebGame(const std::string& folder, std::string* error, const char* scriptClass = "WebDownloadProbe");

// A game of baked occlusion culling: a camera at kOcclusionGameCamera in the first cell of the
// occlusion kit's test corridor of kOcclusionGameCells cells (MakeOcclusionCorridor: cells 10 long
// and 4 wide and high along +x, a doorway of 2 by 2 at x = 10, 20, ...), looking along +x (60
// degrees, far plane 100) over a black background, and the cubes of GetOcclusionGameCubes, each an
// unlit colour, each with the player scripts' "VisibilityNoticeLogger". The scene's occlusion
// settings name a data asset whose tome holds the corridor, its four doors and the baked cubes (the
// dynamic one is not baked); the doors are game objects "Door 1" to "Door 4" with an occlusion
// portal each, and door kOcclusionGameToggledDoor carries "PortalToggler" (closed in frame 10, open
// again in frame 20). No walls are drawn: what the doors hide is hidden by culling alone. The
// runtime's files are linked, not copied.
constexpr int kOcclusionGameCells = 5;
constexpr int kOcclusionGameToggledDoor = 2;
const Vector3f kOcclusionGameCamera(1.0F, 0.0F, 0.0F);
struct OcclusionGameCube
{
    std::string name;
    Vector3f position;
    float size;
    int cell;
    bool baked;
};
std::vector<OcclusionGameCube> GetOcclusionGameCubes();
bool WriteOcclusionGame(const std::string& folder, std::string* error);

// A text game (see WriteTextGame) whose labels show their own names as rich text: each is an
// element of the player scripts' "MarkupLabel" in the built-in font (Debian's DejaVu Sans) at 24
// pixels, white, so a label named "<b>Bold</b>" shows the bold word. The runtime's files are
// linked, not copied.
bool WriteRichTextGame(const std::string& folder, const std::vector<TextGameOptions::Label>& labels,
                       std::string* error);

// The particle game with a sub-emitter "Sparks": one red particle of size 0.6 leaves the origin and
// a burst of 8 green particles of size 0.4 (a rate of 25 a second for a birth sub-emitter, which
// loops), living kSubEmitterGameSparkLifetime and standing where they start, is emitted where it
// dies (a life of 1 s along +x at kSubEmitterGameSpeed), where it lands on the particle game's floor
// and dies (falling under gravity), or all along its way (a life of 1.5 s along +x).
constexpr float kSubEmitterGameSpeed = 2.0F;
constexpr float kSubEmitterGameSparkLifetime = 1.0F;
struct SubEmitterGameOptions
{
    int type = 2; // birth 0, collision 1, death 2
};
bool WriteSubEmitterGame(const std::string& folder, const SubEmitterGameOptions& options, std::string* error);

// The particle game's one red particle in world space, its emitter moved along +x at 2 units a
// second by a script: with inherit, the particle follows the emitter's velocity of every update
// (the inherit velocity module, current mode, amount 1); without, it stays where it was born.
struct InheritVelocityGameOptions
{
    bool inherit = true;
};
bool WriteInheritVelocityGame(const std::string& folder, const InheritVelocityGameOptions& options, std::string* error);

// The falling particles of the particle game's floor, landing on a box collider of the 3D physics
// world instead (its top at -1.5) through the collision module's world type at the given quality
// (or on a box collider of the 2D world through the module's 2D mode); the emitter's
// ParticleCollisionLogger hears "Ground".
struct WorldCollisionGameOptions
{
    int quality = 0;
    bool physics2D = false;
};
bool WriteWorldCollisionGame(const std::string& folder, const WorldCollisionGameOptions& options, std::string* error);

// A game whose one scene holds a camera, lightmap settings with real-time lightmaps on (or off)
// and the given share of the processors for the GI workers, and a "GI Probe" object carrying the
// player scripts' "DynamicGIProbe" (it sets DynamicGI.indirectScale and synchronousMode and logs
// what it reads back). The runtime's files are linked, not copied.
struct RealtimeGIGameOptions
{
    bool realtimeLightmaps = true;
    int runtimeCPUUsage = 50;
    // The scene's GI data then holds one system (kRealtimeGIGameSystemGuid) of two facing patches,
    // patch 0 emitting (2, 1, 0.5) and patch 1 (albedo 0.8) receiving half of it, at texels (2, 3)
    // and (3, 3) of an 8 x 8 atlas; its file lies in the GI folder of the scene's build path
    // ("GI/level0" in the data folder). The probe also carries "RealtimeGITexelProbe", which logs both texels of every
    // atlas texture at frame 15.
    bool litSystem = false;
    // The scene's flat ambient colour (gamma), the GI kit's environment; black: none.
    ColorRGBAf flatAmbient{0.0F, 0.0F, 0.0F, 1.0F};
    // With litSystem: a root "Lamp" with a mesh renderer that the mapping places in the system, the
    // system's one material (over both patches) its material, and the player script "EmissiveLamp",
    // which sets its GI emission to (0, 0, 0.5) at frame 5.
    bool emissiveLamp = false;
};
bool WriteRealtimeGIGame(const std::string& folder, const RealtimeGIGameOptions& options, std::string* error);

// The terrain of WriteTerrainGame (its hills, camera and magenta background) with two layers, each a
// readable texture of one colour, layer 0 red (230, 20, 20) and layer 1 blue (20, 20, 230), weighted
// by one 16 x 16 alpha map: layer 0 over the half of the terrain below terrainSize / 2 along x,
// layer 1 over the rest. Every patch lies past the base-map distance (0) and is drawn with the
// base map (a 64 x 64 blend of the layers) through "Diffuse", here the unlit texture shader; the
// near shader, "Nature/Terrain/Diffuse", would show layer 0 alone. The runtime's files are linked,
// not copied.
bool WriteTerrainBaseMapGame(const std::string& folder, const TerrainGameOptions& options, std::string* error);

// A game lit by light probes alone: a camera at (0, 0, -10) looking along +z at kProbeGameCubes
// (white cubes of the lit shader, probe-lit, no light in the scene, black ambient) and the scene's
// lightmap settings naming a light-probe asset of the given cells with the given baked lighting
// (one per probe). The runtime's files are linked, not copied.
struct ProbeGameCube
{
    const char* name;
    Vector3f position;
};
inline const ProbeGameCube kProbeGameCubes[] = {{"Left", {-4.0F, 0.0F, 0.0F}},
                                                {"Middle", {0.0F, 0.0F, 0.0F}},
                                                {"Right", {4.0F, 0.0F, 0.0F}},
                                                {"Below", {0.0F, -3.2F, 0.0F}}};
bool WriteLightProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                         const std::vector<SphericalHarmonicsL2>& lighting, std::string* error);

// A point light with a flare of three elements (red at the light, green halfway to the screen's
// centre, blue just past it: m_Position 0, 0.5 and 1.2) seen by a camera with a flare layer,
// black background, nothing else drawn. The light stands at kFlareGameLightViewport of the 4:3
// view, kFlareGameDepth in front of the camera at the origin looking along +z; the flare's texture
// is the soft spot (texture layout 2: one image), drawn by the graphics settings' lens-flare
// shader "Sample/Lens Flare" (the texture times the vertex colour, added by its alpha). The
// runtime's files are linked, not copied.
constexpr float kFlareGameDepth = 10.0F;
constexpr float kFlareGameLightViewport = 0.25F;
constexpr float kFlareGameElementPositions[3] = {0.0F, 0.5F, 1.2F};
bool WriteFlareGame(const std::string& folder, std::string* error);
// The terrain drawn near in two splat passes: five layers, the first four black, the fifth green and
// weighted over the terrain's left half by the second alpha map; the second pass
// ("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass") adds it over the first.
bool WriteTerrainAddPassGame(const std::string& folder, const TerrainGameOptions& options, std::string* error);

// The particle game's one red particle of size 0.3 leaving the middle along +x at 2 units a second
// (living 3 s) in the given render mode; with trails, it draws a trail of 1.5 s through points 0.1
// apart in its own colour with the particle material in the trail slot. The runtime's files are
// linked, not copied.
struct ParticleTrailGameOptions
{
    bool trails = true;
    int renderMode = 0;
};
bool WriteParticleTrailGame(const std::string& folder, const ParticleTrailGameOptions& options, std::string* error);

// The particle game's one red particle of size 0.3 leaving the middle along +x at 2 units a second
// (living 3 s) towards a trigger box of the 3D physics world (0.5 wide, its centre at x = 1.5) that
// its trigger module watches: kill (or only report) inside, report entering. The emitter's
// ParticleTriggerLogger says how many particles entered, and in which frame. The runtime's files
// are linked, not copied.
struct ParticleTriggerGameOptions
{
    bool killInside = true;
    // The box is a trigger collider of the 2D physics world.
    bool physics2D = false;
};
bool WriteParticleTriggerGame(const std::string& folder, const ParticleTriggerGameOptions& options, std::string* error);

// The particle game's one red particle of size 1 standing in the middle (living 3 s), turned by its
// rotation over lifetime module at the given rate (radians a second) about the view axis. The
// runtime's files are linked, not copied.
struct ParticleRotationGameOptions
{
    float rate = 1.5707964F;
};
bool WriteParticleRotationGame(const std::string& folder, const ParticleRotationGameOptions& options,
                               std::string* error);

// The particle game's burst of kShapeMeshGameBurst red particles of size 0.12 standing where they
// start (living 3 s) on a mesh asset of two triangles facing the camera, kShapeMeshGameTriangles
// (x, y corners at z 0), through the shape module's mesh kind with the given placement (vertex 0,
// edge 1, triangle 2). The runtime's files are linked, not copied.
inline constexpr int kShapeMeshGameBurst = 600;
inline constexpr float kShapeMeshGameTriangles[2][3][2] = {{{-2.0F, -0.8F}, {-1.0F, -0.8F}, {-1.5F, 0.8F}},
                                                           {{1.0F, -0.8F}, {2.0F, -0.8F}, {1.5F, 0.8F}}};
struct ShapeMeshGameOptions
{
    int placement = 2;
};
bool WriteShapeMeshGame(const std::string& folder, const ShapeMeshGameOptions& options, std::string* error);

// The particle game's one particle of size 2 standing in the middle (living kSheetGameLifetime s),
// drawn with "Sample/Unlit Texture" and a sheet of 2 x 2 tiles through the texture sheet module
// (default frame curve: the tiles in turn over its life, a quarter of it each): top left red, top
// right green, bottom left blue, bottom right white, each with its right half black. With flipU 1
// every quad is mirrored left to right. The runtime's files are linked, not copied.
inline constexpr float kSheetGameLifetime = 4.0F;
struct ParticleSheetGameOptions
{
    float flipU = 0.0F;
};
bool WriteParticleSheetGame(const std::string& folder, const ParticleSheetGameOptions& options, std::string* error);

// The particle game's one red particle of size 0.2 (1 when it has no velocity or force) in the
// middle (living 3 s), moved by velocity over lifetime (velocityX along x), pushed by force over lifetime
// (forceX along x) and held to limitSpeed (dampen 1) when it is above 0; with turnY it starts
// turned a quarter about y (the main module's 3D start rotation), edge-on to the camera. With
// noiseStrength the noise module (frequency 0.5, damped, seed kParticleMotionGameSeed) stirs it;
// with windMain a directional wind zone blowing along x (no pulse) pushes it through the external
// forces module. The runtime's files are linked, not copied.
inline constexpr uint32_t kParticleMotionGameSeed = 4242;
struct ParticleMotionGameOptions
{
    float velocityX = 0.0F;
    float forceX = 0.0F;
    float limitSpeed = 0.0F;
    bool turnY = false;
    float noiseStrength = 0.0F;
    float windMain = 0.0F;
    // A behaviour of the player scripts' fixture assembly on the emitter (a moving particle's size).
    std::string scriptClass;
    // Drawn as copies of a 1 x 1 square mesh "Square" in the xy plane (size 1), started a quarter
    // turn about x when meshTurnX (3D start rotation).
    bool mesh = false;
    bool meshTurnX = false;
    // With bySpeed the particle starts white; colour by speed takes it from red at rest to green at
    // 1 unit a second and faster, size by speed from 1 to 3 times its size over the same speeds.
    bool bySpeed = false;
};
bool WriteParticleMotionGame(const std::string& folder, const ParticleMotionGameOptions& options, std::string* error);

// A game whose one scene holds a camera with a listener and a low-pass filter (cutoff
// kAudioFilterGameCutoff from its first key; enabled or not) and, one unit in front of it, a
// "Speaker" whose source plays on awake one second of two tones of amplitude 0.25 each
// (kAudioFilterGameLowTone and kAudioFilterGameHighTone, 16-bit WAV at 48 kHz, "Tones"). With
// reverbZone, the camera stands in a reverb zone of the default preset.
inline constexpr float kAudioFilterGameCutoff = 1000.0F;
inline constexpr float kAudioFilterGameLowTone = 250.0F;
inline constexpr float kAudioFilterGameHighTone = 6000.0F;
bool WriteAudioFilterGame(const std::string& folder, bool lowPassEnabled, std::string* error, bool reverbZone = false);
// A point light whose halo flag is set, kHaloGameDepth in front of a camera at the origin looking
// along +z (60 degrees, 4:3), radius kHaloGameRadius (the render settings' halo strength 0.5 times
// its range), black background, nothing else drawn; the graphics settings' light-halo shader
// "Sample/Light Halo" adds the vertex colour times the halo falloff texture's alpha.
constexpr float kHaloGameDepth = 10.0F;
constexpr float kHaloGameRadius = 1.0F;
bool WriteHaloGame(const std::string& folder, std::string* error);

// The light probe game's camera and probe lighting over two long white bars of
// "Sample/Probe Volume Lit" (kProbeVolumeGameBarLength along x, 1 high and deep): the upper one
// lit through a light probe proxy volume on its own game object (its box fitted in local space,
// one probe per unit), the lower one by one probe sample at its centre. The runtime's files are
// linked, not copied.
struct ProbeVolumeGameBar
{
    const char* name;
    Vector3f position;
    int lightProbeUsage;
};
constexpr float kProbeVolumeGameBarLength = 10.0F;
inline const ProbeVolumeGameBar kProbeVolumeGameBars[] = {{"VolumeBar", {0.0F, 1.2F, 0.0F}, 2},
                                                          {"ProbeBar", {0.0F, -1.2F, 0.0F}, 1}};
bool WriteLightProbeVolumeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                               const std::vector<SphericalHarmonicsL2>& lighting, std::string* error);

// A camera at the origin looking along +z (60 degrees, black background) with a GUI layer and
// "OverlayHitTester" (which logs, in frame 3, what its GUI layer's hit test finds at the overlay's
// centre and at (20, 20) in pixels); a grey wall (14 x 10) kOverlayGameWallDepth ahead; a projector
// at kOverlayGameProjector looking along +z (kOverlayGameProjectorFieldOfView degrees, square) whose
// "Sample/Projected Red" material adds red (0.75) to what lies in its frame; a point light at
// kOverlayGameHalo with its halo flag (radius 1, the graphics settings' "Sample/Light Halo"); and an
// "Overlay" GUI texture of green texels centred at kOverlayGameOverlayCentre of the screen,
// kOverlayGameOverlaySize of it wide and high, drawn by the script mapper's
// "Hidden/Internal-GUITexture".
inline constexpr float kOverlayGameWallDepth = 10.0F;
inline const Vector3f kOverlayGameProjector(2.0F, 0.0F, 0.0F);
inline constexpr float kOverlayGameProjectorFieldOfView = 20.0F;
inline const Vector3f kOverlayGameHalo(-3.0F, -2.0F, 8.0F);
inline const Vector2f kOverlayGameOverlayCentre(0.8F, 0.8F);
inline constexpr float kOverlayGameOverlaySize = 0.2F;
bool WriteOverlayGame(const std::string& folder, std::string* error);

// A 2D game whose bodies a BodyScript2D script drives through their script properties: "Faller" (the
// script sets the world's gravity to (0, -5)), "Pusher" (no gravity, a sideways velocity, frozen
// rotation, mass 2.5), the kinematic circle "Lifter" (moved up by MovePosition at 1 per second),
// the static "Ground" (its box widened to 40 by the script, its top at 0) and "Rester", a box on it.
bool WritePhysics2DBodyScriptGame(const std::string& folder, std::string* error);

// A camera at kReflectionGameCamera looking along +z (60 degrees) at a cube of kReflectionGameCubeSize
// at the origin, turned kReflectionGameCubeTurn degrees about y, under a six-sided sky of
// kReflectionGameSky (its passes +z, -z, +x, -x, +y, -y); the camera clears to the sky. A real-time
// reflection probe at the cube's centre (kReflectionGameProbeResolution, LDR) captures the sky as
// it awakes, all at once, leaving out the cube's layer, with a yellow "Sample/Unlit Color" wall
// kReflectionGameWallX along +x that the camera does not see (its layer left out); the cube's "Sample/Reflected Normal"
// shows the probe's cube in the direction of each face's world normal. The script mapper holds "Hidden/BlitCopy",
// "Hidden/CubeBlend", "Hidden/CubeCopy" and "Hidden/CubeBlur" (the mip chain is blurred); every quality level
// renders real-time probes.
inline const ColorRGBA32 kReflectionGameSky[6] = {{200, 30, 30, 255},  {30, 200, 30, 255},  {30, 30, 200, 255},
                                                  {200, 200, 30, 255}, {30, 200, 200, 255}, {200, 30, 200, 255}};
inline const Vector3f kReflectionGameCamera(0.0F, 0.0F, -8.0F);
inline constexpr float kReflectionGameCubeSize = 3.0F;
inline constexpr float kReflectionGameCubeTurn = 30.0F;
inline constexpr int kReflectionGameCubeLayer = 9;
inline constexpr int kReflectionGameProbeResolution = 32;
inline constexpr int kReflectionGameWallLayer = 10;
inline constexpr float kReflectionGameWallX = 4.0F;
bool WriteReflectionProbeGame(const std::string& folder, std::string* error);

// The humanoid game: the animated game's cube (scale 0.6) with the tall test humanoid's bones below
// it, its Animator on a human avatar and one state holding a humanoid clip of these muscle-clip
// values (slot, value): the body placed and turned, some bones turned by their muscles.
struct HumanoidGameValue
{
    int slot;
    float value;
};
inline constexpr HumanoidGameValue kHumanoidGameValues[] = {
    {7, 0.05F},  {8, 0.95F}, {9, -0.1F},  {10, 0.0F},  {11, 0.0998334F}, {12, 0.0F}, {13, 0.9950042F},
    {42, 0.25F}, {60, 0.5F}, {63, -0.4F}, {68, -0.3F}, {87, 0.5F},       {89, 0.3F}, {81, -0.6F}};
// The layered humanoid's layer clips (slot, value): only the first of each is inside its layer's mask;
// the first layer's mask leaves out the muscle of that slot (so it stays neutral).
inline constexpr int kHumanoidGameDroppedSlot = 68;
inline constexpr HumanoidGameValue kHumanoidGameUpperValues[] = {{87, -0.5F}, {60, -0.5F}};
inline constexpr HumanoidGameValue kHumanoidGameLeanValues[] = {{89, 0.2F}, {63, 0.4F}};
bool WriteHumanoidGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error);

// The legacy animated game: a camera and "Root" with its child "Arm"; Root's Animation plays "Swing"
// automatically (legacy, looping, 1 s: Arm's position from the origin with slopes
// kLegacyGameSwingSlopes[0] to kLegacyGameSwingEnd with kLegacyGameSwingSlopes[1], an event
// "SwingHalf" (float 0.5) at 0.5 s) and holds "Rise" (Arm at kLegacyGameRiseHeld); the script class
// of the given assembly and namespace runs on Root. With swingByStoredFields, Swing drives Arm's
// stored fields "m_LocalPosition.x", ".y" and ".z" by three float curves instead.
struct LegacyAnimatedGameOptions
{
    std::string scriptAssemblyPath;
    std::string scriptNamespace;
    std::string scriptClass;
    bool swingByStoredFields = false;
};
inline const Vector3f kLegacyGameSwingEnd(2.0F, 0.0F, 0.0F);
inline const Vector3f kLegacyGameSwingSlopes[2] = {Vector3f(1.5F, 0.0F, 0.0F), Vector3f(-0.5F, 0.0F, 0.0F)};
inline const Vector3f kLegacyGameRiseHeld(0.0F, 3.0F, 0.0F);
bool WriteLegacyAnimatedGame(const std::string& folder, const LegacyAnimatedGameOptions& options, std::string* error);

// A game whose one scene holds a camera at (0, 0, -10) looking along z, a white lit cube of side 4
// at the origin (no ambient, no scene light) and, in front of it at kParticleLightGamePosition, a
// particle system keeping one undrawn red particle for 10 s whose lights module (when lightsOn) gives
// it a copy of a disabled white point light of range kParticleLightGameRange, in the particle's
// colour. The runtime's files are
// linked, not copied.
inline constexpr float kParticleLightGameRange = 3.0F;
inline const Vector3f kParticleLightGamePosition(0.0F, 0.0F, -2.5F);
bool WriteParticleLightGame(const std::string& folder, bool lightsOn, std::string* error);
// A game whose one scene holds a camera with a listener and a "Speaker" whose 2D source loops on
// awake a tone of amplitude 0.5 (kAudioMixerGameTone, 16-bit WAV at 48 kHz); routed, its output is
// the "Music" group of the asset "GameMixer" (MakeTestMixerConstant's mixer, its start snapshot
// "Snapshot" holding Music at -6 dB), else the default output. Through a sub-mixer, the source's
// output is the "Music" group of a second such asset, "SubMixer", whose stored output group is
// GameMixer's "Music": the tone passes both -6 dB groups. With a script class, the speaker carries
// that PlayerScripts fixture script. With a test audio plug-in (its file's path), the plug-in goes
// into the data folder's "Plugins" and the build settings preload it: the routed source plays into
// GameMixer's "Voice" group instead (0 dB), whose "TestGain" effect that plug-in makes at the gain
// given; with a spatializer named, the audio settings name it and the speaker is a spatialized 3D
// source kAudioMixerGameAside to the listener's right.
inline constexpr float kAudioMixerGameTone = 1000.0F;
inline constexpr float kAudioMixerGameAside = 3.0F;
struct AudioMixerGamePlugin
{
    std::string path;
    float gain = 1.0F;
    const char* spatializer = nullptr;
    // Whether the build settings preload it (else it is only in the folder).
    bool preloaded = true;
};
bool WriteAudioMixerGame(const std::string& folder, bool routed, std::string* error, bool throughSubMixer = false,
                         const char* speakerScript = nullptr, const AudioMixerGamePlugin& plugin = {});

// A game whose one scene holds a camera at (0, 0, -5) looking along +z over a green background and,
// at the origin, a quad of side 4 ("Screen") drawn unlit with the movie texture "Movie" (the given
// Ogg bytes stored in the asset, looping when asked), whose player script "MoviePlayer" plays the
// movie at its start. The runtime's files are linked, not copied.
bool WriteMovieGame(const std::string& folder, const std::vector<uint8_t>& movieBytes, bool loop, std::string* error);
// The same with sound: the movie's audio clip "MovieSound" (stored without data), an audio listener
// on the camera and a 2D audio source on the screen, which the player script plays the movie's
// sound with before it plays the movie.
bool WriteMovieGame(const std::string& folder, const std::vector<uint8_t>& movieBytes, bool loop, bool sound,
                    std::string* error);
// The light-probe game with no baked light (every probe dark), real-time lightmaps on, one GI system
// whose clusters are a wall left of the field (5 x 5 at x = -8, facing +x) and one probe set of every
// probe, and a red real-time sun (intensity 4) shining along -x onto the wall, on or off, that
// lights nothing drawn directly: the cubes show the wall's light through the probes alone.
bool WriteRealtimeGIProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells, bool sunOn,
                              std::string* error);
// What lights the GI of that game: the red sun (on an open or a shadowed wall), nothing, the white
// sun on a red wall, or no sun
// and a six-sided sky of
// kRealtimeGIProbeGameSky in ambient mode skybox (the ambient sky colour red) with the environment
// lighting real-time or baked (baked lightmaps on).
enum class RealtimeGIProbeGameLight
{
    kSun,
    // The sun with the wall's precomputed visibility shut towards it: no light reaches the wall.
    kShadowedSun,
    kNone,
    kSkybox,
    kBakedSkybox,
    // A white sun on the wall, each of whose clusters has a texel of its own in a 5 x 5 output,
    // and a "Red Wall" renderer that the mapping places over the whole system: a quad behind the
    // camera drawn with "Sample/Meta Color" in red, whose meta pass gives the system its albedo.
    kWhiteSunOnRedWall,
    // No sun; the red wall's material is real-time emissive, its meta pass emitting
    // kRealtimeGIProbeGameWallEmission (RGBM of range 97, alpha 1).
    kEmissiveRedWall
};
inline const ColorRGBAf kRealtimeGIProbeGameWallEmission(0.1F, 0.0F, 0.0F, 1.0F);
inline const ColorRGBA32 kRealtimeGIProbeGameSky[6] = {{0, 160, 0, 255}, {0, 160, 0, 255}, {0, 160, 0, 255},
                                                       {0, 160, 0, 255}, {0, 160, 0, 255}, {0, 160, 0, 255}};
bool WriteRealtimeGIProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                              RealtimeGIProbeGameLight lighting, std::string* error);

// The two rooms of WriteNavMeshGame, their navigation mesh flat at y = 0, with a height mesh of the
// ground under it: rising kNavHillGameSlope a unit along x, and a step of kNavHillGameStep at
// kNavHillGameStepX (its vertices kNavHillGameMeshCell apart, so the step is a steep slope one cell
// wide); the agents with the player scripts' "NavWalker". NavHillGameGround: the mesh's height at x.
inline constexpr float kNavHillGameSlope = 0.01F;
inline constexpr float kNavHillGameStep = 0.15F;
inline constexpr float kNavHillGameStepX = 13.0F;
inline constexpr float kNavHillGameMeshCell = 0.25F;
float NavHillGameGround(float x);
bool WriteNavMeshHillGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error);

// The legacy text components played: a camera with a GUI layer at z = -5 over a dark blue
// background; a TextMesh "MESH" (green, anchored at its centre, at the origin, character size 1)
// whose mesh renderer's one empty material slot takes the font's material; a pixel-correct GUIText
// "GUI" (yellow) with its upper left at kTextComponentsGameGUITextPosition of the screen. Both use a
// dynamic font of the scene's own (DejaVu Sans at 16 pixels, pixel scale 0.1) whose material draws
// the atlas's alpha in the vertex colour. With scriptClass, the GUI text carries that script of the
// player scripts fixture.
inline const Vector2f kTextComponentsGameGUITextPosition(0.05F, 0.9F);
bool WriteTextComponentsGame(const std::string& folder, std::string* error, const char* scriptClass = nullptr);

// The legacy animated game's "Root" and "Arm" with one legacy clip "Fields" (looping, 1 s, played
// automatically) over the script of the given class on Root: its float field "level" by
// kLegacyFieldsLevel's Hermite segment, its bool field "lit" by -1 + 2t, and Arm's active flag by
// 1 - 2t (so both are false only where the curve is within 0.001 of 0).
struct LegacyFieldCurve
{
    float from, fromSlope, to, toSlope;
};
inline constexpr LegacyFieldCurve kLegacyFieldsLevel = {0.0F, 1.5F, 2.0F, -0.5F};
bool WriteLegacyFieldsGame(const std::string& folder, const LegacyAnimatedGameOptions& options, std::string* error);

// The animated game's cube with a kinematic rigid body whose one state "Fields" plays a clip (1 s,
// looping) that drives the body's "m_Mass" from kAnimatedFieldsMassFrom up by kAnimatedFieldsMassRise
// and its "m_UseGravity" off in the first half, on in the second.
inline constexpr float kAnimatedFieldsMassFrom = 1.0F;
inline constexpr float kAnimatedFieldsMassRise = 2.0F;
bool WriteAnimatedFieldsGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error);

// The animated game's cube whose one state "Looks" plays a clip (1 s, looping) built from its
// curves by the engine's clip builder: an object curve that puts the material "Red" on the cube's
// renderer at 0 and "Blue" at 0.5 s.
bool WriteAnimatedLooksGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error);

// A game whose one scene holds a camera at (0, 0, -5) looking along +z, a light and "Skinned": a
// unit quad skinned to the bones "Lower" (its bottom edge) and "Lower/Upper" (its top edge, half a
// unit up) under an Animator on a generic avatar whose one state holds Upper at
// kSkinnedGameUpperAt, so that the quad leans right. With optimised, the bones are optimised away
// and the quad takes its skin from the Animator's pose.
const Vector3f kSkinnedGameUpperAt(1.0F, 0.5F, 0.0F);
bool WriteSkinnedQuadGame(const std::string& folder, bool optimised, std::string* error);
