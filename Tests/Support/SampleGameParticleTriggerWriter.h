#pragma once
// The particle trigger game: a camera at (0, 0, -8) looking along +z; "Sparks" at (0, 1, 0) bursts
// kParticleTriggerSparks particles at its start that fall under gravity, leave trails, run over a
// 2 x 2 texture sheet over their life and die entering "Gate", a trigger box of the 3D world whose
// top is at kParticleTriggerGateTop (the trigger module kills them inside and reports them entering);
// each death starts kParticleTriggerChildBurst particles of "Embers", the death sub-emitter, which stand
// where their parent died. Both systems carry the player scripts' ParticleTriggerTally, which counts
// the "OnParticleTrigger" messages that list entering particles and the particles listed, and logs
// them with the system's particle count in frame kParticleTriggerReportFrame. The runtime's files
// are linked.
#include <string>

inline constexpr float kParticleTriggerSourceY = 1.0F;
inline constexpr float kParticleTriggerGateTop = -1.5F;
inline constexpr int kParticleTriggerSparks = 8;
inline constexpr int kParticleTriggerChildBurst = 3;
inline constexpr int kParticleTriggerReportFrame = 100;

bool WriteParticleTriggerGame(const std::string& folder, std::string* error);
