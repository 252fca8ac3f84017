#pragma once
// The module views game: a camera at kModuleViewsCamera looking along +z (60 degrees, black), a
// system "Mover" drawn with "Sample/Vertex Color" whose one white particle of size 0.3 leaves
// kModuleViewsFrom along +x by its velocity over lifetime (kModuleViewsSpeed units a second, no
// start speed, no gravity) and lives 30 s; an idle system "Child" and an empty object "Wall" far
// below. Mover's ModuleViewsAtFrame changes its module views in frame 10 and logs what it read back
// ("Views <what> set <value> read <value>"). The runtime's files are linked.
#include <string>

#include "Runtime/Core/Math/Vector3.h"

inline const Vector3f kModuleViewsCamera(0.0F, 0.0F, -5.0F);
inline const Vector3f kModuleViewsFrom(-2.0F, 0.0F, 0.0F);
inline constexpr float kModuleViewsSpeed = 4.0F;

bool WriteModuleViewsGame(const std::string& folder, std::string* error);
