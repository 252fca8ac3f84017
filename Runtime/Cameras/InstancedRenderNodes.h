#pragma once
// Instanced draws of a run of render nodes through a pass's instancing layout (InstancedPropInfo,
// of the device): the per-instance arrays are filled from the nodes (world matrices and their
// inverses, the stored fade, each instanced property from the nodes' custom sheets). Render nodes
// are the cameras', so this half of instancing lives with them. Where the device renders.
#include <cstdint>

class InstancedPropInfo;
class RenderNodeQueue;
class ShaderPropertySheet;
struct BatchInstanceData;
struct ChannelAssigns;

// Writes slots firstSlot .. firstSlot + n - 1 of every array of data from n instances whose nodes
// share one custom-property layout: world matrices and their inverses, the stored fade, and each
// instanced property from the nodes' custom sheets (or one default for all when the first node's
// sheet lacks it).
void FillInstanceProperties(const InstancedPropInfo& info, ShaderPropertySheet& data, uint32_t firstSlot,
                            const BatchInstanceData* instances, uint32_t n, const RenderNodeQueue& queue);
// Draws a run of render nodes (count at least 1) in chunks of maxInstances, one draw per stretch
// of one mesh and sub-mesh, each told its first slot through "tavlo_BaseInstanceID".
void RenderInstances(const InstancedPropInfo& info, const RenderNodeQueue& queue, const BatchInstanceData* instances,
                     uint32_t count, const ChannelAssigns& channels);
