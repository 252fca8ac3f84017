// visibleIf texts over a material with inputs of every kind.
#include "Runtime/Procedural/ProceduralVisibility.h"
#include "Tests/Fuzz/FuzzProceduralSeeds.h"
#include "Tests/Fuzz/FuzzProceduralText.h"

namespace
{
// Made once at start-up and shared by all runs; a run changes only the text of its last input.
ProceduralMaterial* s_Material = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteProceduralVisibilitySeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    s_Material = fuzz::MakeEveryInputMaterial();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // back() is probe, the input asked about next. Assigning by length keeps zero bytes inside the
    // text and replaces what the previous run left.
    s_Material->GetInputs().back().visibleIf.assign(reinterpret_cast<const char*>(data), size);
    IsProceduralInputVisible(s_Material, "probe");
    return 0;
}
