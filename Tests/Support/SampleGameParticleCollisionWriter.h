#pragma once
// The particle collision game: a camera at (0, 0, -8) looking along +z and three particle systems
// that each pour kParticleCollisionRate particles a second for a second from kParticleCollision-
// SourceY, under gravity, living kParticleCollisionLifetime s, of size kParticleCollisionSize:
// - "Rain3D" at x = -2 onto "Box3D", a box collider of the 3D world whose top is at
//   kParticleCollisionTop (the collision module's world type at high quality, bounce 0.5);
// - "Rain2D" at x = 2 onto "Box2D", a box collider of the 2D world, its top there too (the same
//   module in 2D mode);
// - "Doomed" at x = 0 through "Sink", a trigger box collider below it that kills the particles
//   inside it (the trigger module, its enter list given to scripts).
// The systems and boxes carry the player scripts' ParticleCollisionCounter, which logs every
// "OnParticleCollision" with the events GetCollisionEvents lists for it and, in frame
// kParticleCollisionReportFrame, the system's particle count and its lowest particle; "Doomed"
// carries ParticleTriggerCounter, which counts the particles that entered the sink. The runtime's
// files are linked.
#include <string>
#include <vector>

class GameObject;
class Material;
class ParticleSystem;
namespace SampleGameObjects
{
class MadeObjects;
}
class MonoScript;

inline constexpr float kParticleCollisionSourceY = 1.0F;
inline constexpr float kParticleCollisionTop = -1.5F;
inline constexpr float kParticleCollisionSize = 0.2F;
inline constexpr float kParticleCollisionRate = 20.0F;
inline constexpr float kParticleCollisionLifetime = 10.0F;
inline constexpr int kParticleCollisionReportFrame = 150;

// The game's objects without its camera, made inactive, the particles drawn with material when one is
// given; the scripts, when given, are added to their objects when the roots are activated.
struct ParticleCollisionScene
{
    ParticleSystem* rain3D = nullptr;
    ParticleSystem* rain2D = nullptr;
    ParticleSystem* doomed = nullptr;
    std::vector<GameObject*> roots;
};
bool MakeParticleCollisionScene(SampleGameObjects::MadeObjects& made, Material* material, MonoScript* counter,
                                MonoScript* triggers, ParticleCollisionScene& scene);

bool WriteParticleCollisionGame(const std::string& folder, std::string* error);
