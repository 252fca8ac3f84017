#pragma once
// The scripted fountain game: a camera at kScriptedFountainCamera looking along +z (60 degrees,
// black) and a system "Fountain" at kScriptedFountainSource turned to emit along -y, its particles
// leaving at kScriptedFountainSpeed without gravity, white, of size kScriptedFountainSize, drawn
// with "Sample/Vertex Color" as billboards with a stretched length scale of
// kScriptedFountainLengthScale; it emits nothing and has no shape until its script
// ScriptedFountain, in frame kScriptedFountainSetFrame, sets its emission rate to
// kScriptedFountainRate, a burst, a cone shape, a red start colour gradient and the renderer's
// stretched mode. The particles die on "Plane", a flat box collider of the 3D world whose top is at
// kScriptedFountainPlaneTop; the script counts the collision events it lists for it and logs the
// total in frame kScriptedFountainReportFrame ("Fountain events <n>"). The runtime's files are
// linked.
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"

class GameObject;
class Material;
class MonoScript;
class ParticleSystem;
namespace SampleGameObjects
{
class MadeObjects;
}

inline const Vector3f kScriptedFountainCamera(0.0F, 0.0F, -8.0F);
inline const Vector3f kScriptedFountainSource(0.0F, 1.0F, 0.0F);
inline constexpr float kScriptedFountainSpeed = 2.0F;
inline constexpr float kScriptedFountainSize = 0.2F;
inline constexpr float kScriptedFountainLengthScale = 10.0F;
inline constexpr float kScriptedFountainPlaneTop = -1.5F;
inline constexpr float kScriptedFountainRate = 50.0F;
inline constexpr float kScriptedFountainBurstTime = 0.5F;
inline constexpr int kScriptedFountainBurstCount = 10;
inline constexpr float kScriptedFountainConeAngle = 5.0F;
inline constexpr float kScriptedFountainConeRadius = 0.01F;
inline constexpr int kScriptedFountainSetFrame = 10;
inline constexpr int kScriptedFountainReportFrame = 100;

// The game's objects without its camera, made inactive, the particles drawn with material when one
// is given; the script, when given, is added to the fountain when the roots are activated.
struct ScriptedFountainScene
{
    ParticleSystem* fountain = nullptr;
    GameObject* plane = nullptr;
    std::vector<GameObject*> roots;
};
bool MakeScriptedFountainScene(SampleGameObjects::MadeObjects& made, Material* material, MonoScript* script,
                               ScriptedFountainScene& scene);

// What the script sets in its frame, set here on the native modules (the start colour and the render
// mode aside, which change no particle's path).
void SetScriptedFountainLikeItsScript(ParticleSystem& fountain);

bool WriteScriptedFountainGame(const std::string& folder, std::string* error);
