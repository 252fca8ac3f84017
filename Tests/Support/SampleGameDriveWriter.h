#pragma once
// The drive game: one scene over the player scripts' fixture assembly (linked), played headless by
// its scripts along a fixed input sequence.
//  - "Hills", a terrain collider at the origin on a 65 × 65 heightmap 128 wide, kHillHeight high
//    and 128 long: flat for z below kSlopeStart, rising evenly to kHillHeight over kSlopeLength,
//    then level; two round hills kHills (x, z, height, radius) rise from the level top off the roads. Trees of a prefab
//    whose box (1 × kTreeHeight × 1, standing on its foot) stand on the level top at kTreePlaces (x, z). It runs
//    "DriveTerrainProbe", which casts rays down on the hills' tops, the slope's middle and the trees ("Drive ray at <x>
//    <z> meets <name> at <y>") and reports the sun ("Drive sun <type> <shadows>"): "Sun", a directional light with soft
//    shadows shining down on it.
//  - "Car", a kCarMass box body 1.6 wide, 0.5 high and 3 long at (kCarX, 0.8, kCarStartZ) on four
//    wheel colliders of radius kDriveWheelRadius and mass kDriveWheelMass at (±0.8, −0.2, ±1.2), driven by
//    "DriveCarDriver": kThrottleTorque on the rear wheels for the first kThrottleSeconds, then kBrakeTorque on every
//    wheel. It logs each fixed step: "Drive car step <n> pos (<x>, <y>, <z>) speed <v>". Its
//    "DriveLapRecorder" says at start what the preferences keep ("Drive scores kept <table|none>"),
//    and once the car rests after 7.5 s says "Drive lap time <s>" and posts {"driver":"drive",
//    "lap":<s>} to DRIVE_SCORES_URL when set, then says "Drive scores table <answer>" (kept in the
//    preferences) or "Drive scores no connection".
//    Each rear wheel has a child "Dust", a particle system at the tyre's foot that emits nothing
//    itself: while that wheel's forward slip is past kDustSlip, the car's "DriveDust" emits one
//    particle a step from it, left in the world (kDustColour, lifetime kDustLifetime, falling under
//    kDustGravity of gravity) and stopped by the world it meets (the terrain). It logs each step:
//    "Drive dust step <n> slip <rear left> <rear right> alive <left> <right> lowest <h>", h the
//    lowest live particle's height over the road under it (0 without one). Beside it "Skid", a
//    trail at the tyre's foot (points kept kSkidSeconds), which "DriveDust" turns on while the
//    wheel slips past kDustSlip, cleared as each new skid begins; it logs each step the marks'
//    extent along z, the rear left's then the rear right's: "Drive skid step <n> marks <from>
//    <to> <from> <to>" (0 0 before any).
//  - "Gate", a 20 kg panel 4 wide, 1.5 high and 0.2 thick across the car's road at z = kGateZ on a
//    hinge at its left end (x = kCarX − 2) turning about y within ±kGateLimit degrees, logged by "DriveGateProbe":
//    "Drive gate step <n> angle <degrees>".
//  - "Walker", a character controller (radius 0.5, height 2, step offset 0.3) at
//    (kWalkerStartX, 1.1, kWalkerZ) that "DriveWalker" walks along +x at 2 m/s over a kerb
//    kKerbHeight high from x = kKerbX to a wall whose face stands at x = kWallX. It logs each fixed
//    step: "Drive walker step <n> x <x> y <y> grounded <True|False>". Its child "Figure", a drawn
//    box, has an Animator whose blend tree mixes standing upright and leaning kWalkerLean degrees
//    towards +x by "Mix", which "DriveWalkerFigure" sets each frame to the walker's speed over the
//    ground over its 2 m/s (at most 1) and logs after the Animator has posed it: "Drive figure
//    frame <n> speed <v> mix <m> lean <degrees>". Beside it on the kerb's lane
//    at z = kStrollerZ, "Stroller", the same but for its step offset kStrollerStepOffset (below
//    the kerb's height), walks the same way and logs "Drive Stroller step ..." alike.
//  - A chain under a kinematic "ChainTop" at kChainTop: "Link1" on a fixed joint 1 below it, then
//    "Link2" and "Link3" each 1 below the one before on a spring joint (kChainSpring, damper 10)
//    to it, every link a kLinkMass body with a half-metre box. Each link's "DriveChainProbe" logs
//    at step kChainReportStep: "Drive chain <name> sags <y drop> drifts <x, z distance>".
//  - Three navigation agents "Follower1".."Follower3" at kFollowerStarts (speed kFollowerSpeed,
//    radius 0.4, stopping kFollowerStoppingDistance short) on a baked mesh of 1 m cells over x
//    0..kWallX and z 0..kFollowCellsZ, raised over the kerb; "Planter", a carving obstacle of
//    half-size kPlanterExtents at kPlanterCentre, stands between them and the walker. Each
//    follower's "DriveFollower" heads for the walker every frame and logs it: "Drive follower
//    <name> frame <n> x <x> z <z>".
//  - "Flag", a cloth sheet of kFlagColumns x kFlagRows particles kFlagSpacing apart drawn in the
//    trees' colour, hanging from the top of "FlagPole" (a drawn post 0.1 thick, kFlagTop.y high,
//    its side at kFlagTop), its first column (x = 0 in its frame) held on the pole, the
//    rest reaching out along +x at first. "Breeze", a directional wind zone blowing along +x, is
//    calm (wind main 0) until step kBreezeRiseStep, then blows at kBreezeMain; its "DriveBreeze"
//    turns it to blow along +z at step kBreezeTurnStep. Cloth does not read wind zones, so the
//    flag's "DriveFlag" sets its external acceleration each step from the zone: its direction
//    times its wind main times kFlagWindScale. It logs each step the sheet's mean reach from the
//    pole along x and z and its lowest point under the pole's top, in the flag's frame: "Drive
//    flag step <n> reach <x> <z> lowest <y>".
//  - The radar: the game's second scene kRadarScenePath ("level1"), which the camera's
//    "DriveOverlayLoader" loads additively at start, saying "Drive overlay loaded with <n> scenes"
//    once it is in. It holds a 2D world far below the terrain, about kRadarOrigin: "RadarCamera",
//    orthographic (kRadarHalfHeight high either way), drawing it over kRadarViewport of the view
//    after the game's camera; "RadarFloor", a drawn 2D box along its foot; "Blip", a kinematic 2D
//    body in the car's colour that its "DriveRadarBlip" moves each step to the car's progress up
//    the road (z from 0 to kRadarRoadLength across the radar's width, 2 x kRadarHalfWidth),
//    logging "Drive radar step <n> blip <x>" (x from the radar's middle; a trigger, across the
//    middle, it moves nothing); "Gust", an area effector over the radar's right half, from its
//    foot to 1 over its middle, pushing up with kRadarGust newtons against a drag of kRadarGustDrag; and "Dot1" and
//    "Dot2", 1 kg dynamic 2D boxes dropped onto the floor left of the gust and in it, each logging every step: "Drive
//    radar <name> step <n> y <height over the radar's middle>".
// False, with the reason, when the data folder cannot be written.
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

namespace SampleGameDrive
{
// Drawn: the sky, the terrain's layers (grass west of x = 64, sand east of it, blended into its
// base map), the trees' boxes and the car's body, each in one colour, seen from kDriveCameraPosition
// looking along +z and kDriveCameraPitch degrees down.
const ColorRGBA32 kSkyColour(115, 153, 204, 255);
const ColorRGBA32 kGrassColour(40, 160, 40, 255);
const ColorRGBA32 kSandColour(210, 180, 100, 255);
const ColorRGBA32 kTreeColour(90, 45, 15, 255);
const ColorRGBA32 kCarColour(220, 30, 30, 255);
constexpr float kDriveCameraPitch = 16.0F;
// The minimap: "MinimapCamera" looks straight down (+x to the right, +z up) from kMinimapHeight on
// the square of half-size kMinimapHalfSize around kMinimapCentre (x, z), orthographic, into a
// render texture of kMinimapPixels square that its "DriveMinimap" makes and draws in the view's top
// right corner, kMinimapInset from its right edge and kMinimapTop from its top, while the game is
// not paused (the pause menu takes its place).
const Vector2f kMinimapCentre(64.0F, 32.0F);
constexpr float kMinimapHalfSize = 32.0F;
constexpr float kMinimapHeight = 60.0F;
constexpr int kMinimapPixels = 128;
constexpr int kMinimapInset = 4;
constexpr int kMinimapTop = 16;
// The car's engine: a looping tone of kEngineTone Hz (16-bit WAV at 48 kHz) on a 2D source of the car,
// played through the "Music" group of the mixer "DriveMixer" (MakeTestMixerConstant's: its start
// snapshot "Snapshot" holds Music at -6 dB, "Quiet" at -20 dB, both on the unscaled clock), heard by
// the camera's listener.
// "DriveEngineSound" sets the source's pitch each fixed step from the rear left wheel's turns, 1 at
// rest and up by one for every kEnginePitchRpm, at most kEngineMaxPitch, and logs it: "Drive engine
// step <n> pitch <p>". The camera's "DrivePauseMenu" pauses the game on Escape (or at the frame
// DRIVE_PAUSE_FRAME names): time stands still, the mixer goes over to "Quiet" in
// kPauseTransition s ("Drive paused at frame <n>"), and resuming goes back to "Snapshot". The menu's
// toggle below its buttons switches the listener's volume off and on ("Drive sound <off|on> at
// frame <n>").
constexpr float kEngineTone = 100.0F;
constexpr float kEngineAmplitude = 0.5F;
constexpr float kEnginePitchRpm = 300.0F;
constexpr float kEngineMaxPitch = 3.0F;
constexpr float kPauseTransition = 0.1F;
constexpr float kHillHeight = 12.0F;
constexpr float kDriveTerrainSize = 128.0F;
struct DriveHill
{
    float x, z, height, radius;
};
constexpr DriveHill kHills[] = {{24.0F, 100.0F, 7.0F, 10.0F}, {104.0F, 96.0F, 6.0F, 8.0F}};
constexpr float kTreeHeight = 4.0F;
const Vector2f kTreePlaces[] = {Vector2f(64.0F, 108.8F), Vector2f(51.2F, 115.2F)};
constexpr float kSlopeStart = 20.0F;
constexpr float kSlopeLength = 40.0F;
constexpr float kSlopeRise = 4.0F;
constexpr float kCarX = 64.0F;
constexpr float kCarStartZ = 4.0F;
constexpr float kGateZ = 12.0F;
constexpr float kGateLimit = 100.0F;
constexpr float kDriveWheelRadius = 0.35F;
constexpr float kDriveWheelMass = 20.0F;
constexpr float kCarMass = 1000.0F;
constexpr float kThrottleTorque = 500.0F;
constexpr float kThrottleSeconds = 7.0F;
constexpr float kBrakeTorque = 3000.0F;
constexpr float kDustSlip = 0.3F;
constexpr float kDustLifetime = 1.0F;
constexpr float kDustGravity = 0.5F;
constexpr float kSkidSeconds = 30.0F;
const ColorRGBA32 kDustColour(190, 160, 110, 255);
constexpr float kWalkerStartX = 12.0F;
constexpr float kWalkerZ = 8.0F;
constexpr float kKerbX = 15.0F;
constexpr float kKerbHeight = 0.2F;
constexpr float kWallX = 20.0F;
constexpr float kStrollerZ = 9.3F;
constexpr float kWalkerLean = 12.0F;
constexpr float kStrollerStepOffset = 0.1F;
const Vector3f kDriveCameraPosition(kCarX, 5.0F, -4.0F);
const Vector3f kChainTop(100.0F, 10.0F, 10.0F);
constexpr float kChainSpring = 200.0F;
constexpr float kLinkMass = 1.0F;
constexpr int kChainReportStep = 300;
constexpr int kFollowCellsZ = 16;
const Vector3f kFollowerStarts[] = {Vector3f(2.0F, 0.0F, 2.0F), Vector3f(2.0F, 0.0F, 14.0F),
                                    Vector3f(4.0F, 0.0F, 8.0F)};
constexpr float kFollowerSpeed = 3.5F;
constexpr float kFollowerStoppingDistance = 1.5F;
const Vector3f kPlanterCentre(10.0F, 0.5F, 8.0F);
const Vector3f kPlanterExtents(1.0F, 0.5F, 2.5F);
const Vector3f kFlagTop(58.0F, 4.0F, 20.0F);
constexpr int kFlagColumns = 7;
constexpr int kFlagRows = 5;
constexpr float kFlagSpacing = 0.25F;
constexpr float kBreezeMain = 1.0F;
constexpr float kFlagWindScale = 25.0F;
constexpr int kBreezeRiseStep = 100;
constexpr int kBreezeTurnStep = 250;
constexpr const char* kRadarScenePath = "Assets/Scenes/Overlay2D.scene";
const Vector3f kRadarOrigin(0.0F, -500.0F, 0.0F);
constexpr float kRadarHalfHeight = 3.0F;
constexpr float kRadarHalfWidth = 4.0F;
constexpr float kRadarRoadLength = 64.0F;
constexpr float kRadarGust = 20.0F;
constexpr float kRadarGustDrag = 3.0F;
// The bottom middle of the view, in its share of each side.
const Rectf kRadarViewport(0.4F, 0.02F, 0.2F, 0.15F);

// The height of the terrain on the car's road at z.
float RoadHeight(float z);

// The mixer's "Voice" group holds the effect "TestGain", which the test audio plug-in at
// mixerPlugin makes: copied into the data folder's plug-ins and preloaded. Without one the player
// says once, as it loads the mixer, that the effect cannot be found.
bool WriteDriveGame(const std::string& folder, std::string* error, const std::string& mixerPlugin = std::string());
// The game as tools/play runs it (MakeSampleGame's "drive"): without the mixer's plug-in.
inline bool WriteDriveGameWithDefaults(const std::string& folder, std::string* error)
{
    return WriteDriveGame(folder, error);
}
} // namespace SampleGameDrive
