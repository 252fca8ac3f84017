#pragma once
// The fireworks game: a camera at (0, 0, -10) looking along +z over black, and
// - "Rocket" at (-2, kFireworksLaunchY, 0), turned so that its +z points up: one burst of
//   kFireworksRockets rockets at time 0 from a narrow cone, rising at kFireworksRocketSpeed and
//   living kFireworksRocketLife s in the rocket colour; each rocket's death sets off "Sparks";
// - "Sparks", the rocket's death sub-emitter, which inherits the rocket's colour: a burst of
//   kFireworksSparksPerRocket white sparks from a sphere at each death, living kFireworksSparkLife s;
// - "Hose" at (3, kFireworksHoseY, 0), pouring kFireworksHoseRate particles a second for a second
//   under gravity onto "Floor", a box collider of the 3D world whose top is at kFireworksFloorTop
//   (the collision module's world type at high quality, no bounce, collision messages on).
// "Floor" carries the player scripts' FireworksHoseCounter, which logs every "OnParticleCollision"
// with the count and mean intersection of the events GetCollisionEvents reads for it; "Sparks"
// carries FireworksSparkReporter, which logs in frame kFireworksReportFrame the sparks' count and
// the colour of the first. The runtime's files are linked.
#include <string>
#include <vector>

class GameObject;
class Material;
class MonoScript;
class ParticleSystem;
namespace SampleGameObjects
{
class MadeObjects;
}

inline constexpr int kFireworksRockets = 5;
inline constexpr int kFireworksSparksPerRocket = 8;
inline constexpr float kFireworksLaunchY = -2.5F;
inline constexpr float kFireworksRocketSpeed = 4.0F;
inline constexpr float kFireworksRocketLife = 1.0F;
inline constexpr float kFireworksSparkLife = 2.0F;
inline constexpr unsigned char kFireworksRocketColor[3] = {255, 160, 32};
inline constexpr float kFireworksHoseY = 1.0F;
inline constexpr float kFireworksHoseRate = 20.0F;
inline constexpr float kFireworksFloorTop = -1.5F;
inline constexpr int kFireworksReportFrame = 90;

// The game's objects without its camera, made inactive, drawn with material when one is given; the
// scripts, when given, are added when the roots are activated.
struct FireworksScene
{
    ParticleSystem* rocket = nullptr;
    ParticleSystem* sparks = nullptr;
    ParticleSystem* hose = nullptr;
    GameObject* floor = nullptr;
    std::vector<GameObject*> roots;
};
bool MakeFireworksScene(SampleGameObjects::MadeObjects& made, Material* material, MonoScript* hoseCounter,
                        MonoScript* sparkReporter, FireworksScene& scene);

bool WriteFireworksGame(const std::string& folder, std::string* error);

// The particle lights game: the camera at (0, 0, -10) over black and a white lit wall (a cube 12 wide,
// 8 high and 0.2 deep, its face at z = kParticleLightsWallZ) under no light of its own, and
// "Lantern", a system holding one still red particle at (0, 0) one unit before the wall. With
// lights, its lights module gives the particle a point light in its colour, of range
// kParticleLightsRange, made after "Template", a white light far away that reaches nothing in view.
inline constexpr float kParticleLightsWallZ = 2.0F;
inline constexpr float kParticleLightsRange = 2.0F;
bool WriteParticleLightsGame(const std::string& folder, bool lights, std::string* error);
