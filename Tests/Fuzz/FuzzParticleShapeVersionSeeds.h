#pragma once
// Particle system seeds whose emitter shape is stored as layout 2 laid it out: a random-direction
// switch in place of the two direction amounts (on, off and absent), with every value past its
// limit, zero arcs and radii and NaN, which only the safe reader with the stored layout reads.
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Particles/ParticleSystem.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace fuzz
{
// The shape module as layout 2 stored it.
struct Layout2ShapeModule
{
    bool enabled = true;
    int type = kShapeCone;
    float radius = 1.0F, angle = 25.0F, length = 5.0F, boxX = 1.0F, boxY = 1.0F, boxZ = 1.0F, arc = 360.0F;
    int placementMode = 0;
    int meshMaterialIndex = 0;
    bool alignToDirection = false;
    bool hasSwitch = true, randomDirection = true;

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        transfer.Transfer(arc, "arc");
        transfer.Transfer(placementMode, "placementMode");
        transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
        transfer.Transfer(alignToDirection, "alignToDirection");
        if (hasSwitch)
            transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
    }
};

// A particle system record holding only its game object and a layout-2 shape: every other setting
// keeps its default.
struct Layout2ShapeParticleSystem
{
    PPtr<GameObject> gameObject;
    Layout2ShapeModule shape;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(shape, "ShapeModule");
    }
};

inline void WriteParticleShapeVersionSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int type = -1; type <= 17; ++type)
        for (int form = 0; form < 3; ++form)
        {
            Layout2ShapeParticleSystem older;
            Layout2ShapeModule& s = older.shape;
            s.type = type;
            // The switch on, off, then absent; the values beyond their limits, zero, then NaN.
            s.hasSwitch = form != 2;
            s.randomDirection = form == 0;
            s.radius = form == 0 ? -1.0F : form == 1 ? 0.0F : nan;
            s.angle = form == 0 ? 120.0F : form == 1 ? -5.0F : nan;
            s.arc = form == 0 ? 400.0F : form == 1 ? 0.0F : nan;
            s.length = form == 2 ? nan : -2.0F;
            s.boxX = form == 1 ? 0.0F : -1.0F;
            s.boxY = form == 2 ? nan : 0.0F;
            s.placementMode = form == 0 ? 3 : -1;
            s.meshMaterialIndex = form == 0 ? 1000 : -7;
            s.alignToDirection = form != 1;
            Bytes bytes{0, kRecordSafeStoredLayout};
            TypeTree tree;
            GenerateTypeTree(older, tree, kNoTransferInstructionFlags);
            Append(bytes, StoredLayout(tree));
            Append(bytes, WriteRecord<false>(older));
            WriteSeed(folder, "system-shape-layout2-type" + std::to_string(type) + "-form" + std::to_string(form),
                      bytes);
        }
}
} // namespace fuzz
