#pragma once
// Renders one GI system's albedo and emission images from its renderers (at twice the system's
// albedo size, dilated once inside its charts and halved), keeps them in the system's data and
// builds the system's albedo and emissive buffers from them, ready to be handed to the kit. Main
// thread.
#include "Kits/Enlighten/GeoCore.h"

// False without the runtime manager, the system's data or its cluster materials, when a render
// fails (the images keep what they held; the albedo is already replaced when only the emission
// fails) or when a buffer cannot be built.
bool UpdateAlbedo(const Geo::GeoGuid& systemGuid, bool renderEmission, bool includeBakedEmission);
