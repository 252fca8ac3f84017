#pragma once
// Particle seeds of mesh particles whose mesh lacks channels or has more: renderers drawing meshes
// without normals, without either texture set or both, with colours and tangents, with three or
// four texture sets and with a gap before the last, each with the mesh's own texture sets and with
// custom streams (every stream, the texture sets alone, none but the position), in every sort mode
// and one past the last. The selector's upper bits say which mesh the harness draws.
#include <cstdint>
#include <string>

#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace fuzz
{
// The renderer's selector bits above the record kind: channels the harness's mesh lacks or adds.
const uint8_t kMeshLacksNormals = 0x04;
const uint8_t kMeshLacksSet0 = 0x08;
const uint8_t kMeshLacksSet1 = 0x10;
const uint8_t kMeshHasColorsAndTangents = 0x20;
const uint8_t kMeshHasSet2 = 0x40;
const uint8_t kMeshHasSet3 = 0x80;

template<class Write>
void WriteParticleMeshChannelSeeds(Write write)
{
    auto* renderer = static_cast<ParticleSystemRenderer*>(
        Object::Produce(TypeOf<ParticleSystemRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    ParticleSystemRendererData& data = renderer->GetDataForWrite();
    data.renderMode = kParticleRenderMesh;
    const struct
    {
        const char* name;
        uint8_t bits;
    } meshes[] = {{"positions-only", kMeshLacksNormals | kMeshLacksSet0 | kMeshLacksSet1},
                  {"no-normals", kMeshLacksNormals},
                  {"set1-only", kMeshLacksSet0},
                  {"set0-only", kMeshLacksSet1},
                  {"colors-tangents", kMeshHasColorsAndTangents},
                  {"three-sets", kMeshHasSet2},
                  {"four-sets", kMeshHasSet2 | kMeshHasSet3},
                  {"set3-after-gap", kMeshLacksSet1 | kMeshHasSet3},
                  {"set3-alone", kMeshLacksNormals | kMeshLacksSet0 | kMeshLacksSet1 | kMeshHasSet3},
                  {"everything", kMeshHasColorsAndTangents | kMeshHasSet2 | kMeshHasSet3}};
    // 0: the mesh's own texture sets; otherwise the custom streams of that mask.
    const int masks[] = {0, int(kParticleStreamAll), 0x31, 0x1, 0x2C07};
    const uint16_t sorts[] = {1, 2, 3, 0, 7};
    int n = 0;
    for (const auto& mesh : meshes)
        for (int mask : masks)
        {
            data.useCustomVertexStreams = mask != 0;
            data.vertexStreamMask = mask != 0 ? mask : int(kParticleStreamDefault);
            // Each mesh meets every sort mode across its stream masks, each mask every mode across meshes.
            data.sortMode = sorts[(n + n / 5) % 5];
            ++n;
            write(std::string("renderer-mesh-") + mesh.name + "-streams" + std::to_string(mask) + "-sort" +
                      std::to_string(data.sortMode),
                  *renderer, uint8_t(1 | mesh.bits));
        }
    DestroySingleObject(renderer);
}
} // namespace fuzz
