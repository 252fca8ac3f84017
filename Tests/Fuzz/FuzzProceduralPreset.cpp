// Preset texts into a material with inputs of every kind; its preset text is written after each.
#include "Tests/Fuzz/FuzzProceduralSeeds.h"
#include "Tests/Fuzz/FuzzProceduralText.h"

namespace
{
ProceduralMaterial* s_Material = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteProceduralPresetSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    s_Material = fuzz::MakeEveryInputMaterial();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_Material->SetPreset(std::string(reinterpret_cast<const char*>(data), size));
    s_Material->GetPreset();
    return 0;
}
