#pragma once
// Renders one GI system's albedo and emission images from its renderers (at twice the system's
// albedo size, dilated once inside its charts and halved), keeps them in the system's data and
// builds the system's albedo and emissive buffers from them, ready to be handed to the kit. Main
// thread.
#include "Kits/Enlighten/GeoCore.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GI/AlbedoRenderer.h"

class EnlightenSceneMapping;

// The objects the mapping places in the system, in its order: each with its scale-offset inside
// the system; a terrain also with its chunk's part of the base map (the chunk's scale-offset), its
// placement then taken inside the terrain's own rectangle. Appended to objects.
void CollectAlbedoRendererObjects(const EnlightenSceneMapping& mapping, const Geo::GeoGuid& systemGuid,
                                  dynamic_array<AlbedoRendererObject>& objects);

// False without the runtime manager, the system's data or its cluster materials, when a render
// fails (the images keep what they held; the albedo is already replaced when only the emission
// fails) or when a buffer cannot be built.
bool UpdateAlbedo(const Geo::GeoGuid& systemGuid, bool renderEmission, bool includeBakedEmission);
