/*
 * Builds one material with ten inputs whose types span boolean, float, vector, colour, enum and
 * texture, all holding the same value. The visibility harness writes its text to the last input
 * and then asks about it by the name probe, so that entry has to stay at the end of the table.
 */
#pragma once
// The material the visibility and preset harnesses work on: inputs of every kind.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
inline ProceduralMaterial* MakeEveryInputMaterial()
{
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(
        Object::Produce(TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->SetName("M");
    struct Entry
    {
        const char* name;
        int type, kind;
    };
    const Entry entries[] = {{"enabled", kSubstanceBoolean, 4},     {"size", kSubstanceFloat, 0},
                             {"$outputsize", kSubstanceVector2, 8}, {"tint", kSubstanceColor3, 2},
                             {"colour", kSubstanceColor4, 3},       {"offset", kSubstanceVector4, 3},
                             {"mode", kSubstanceEnum, 4},           {"seed", kSubstanceFloat, 4},
                             {"picture", kSubstanceTexture, 5},     {"probe", kSubstanceFloat, 0}};
    for (const Entry& entry : entries)
    {
        SubstanceInput input;
        input.name = entry.name;
        // The label differs from the name, so a lookup by one cannot pass for the other: size is
        // labelled "L size".
        input.label = std::string("L ") + entry.name;
        input.type = entry.type;
        input.internalType = entry.kind;
        input.value = Vector4f(1, 2, 3, 4);
        material->GetInputs().push_back(input);
    }
    return material;
}
} // namespace fuzz
