// The player settings record of "globalgamemanagers" through every read form (reset first, as the
// loader makes one), its awake (which applies the stored stack-trace kinds) and the queries the
// player makes on it.
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
PlayerSettings* Produce()
{
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    return settings;
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    PlayerSettings* settings = Produce();
    fuzz::WriteRecordSeeds(folder, "default", *settings);
    settings->companyName = core::string("Company");
    settings->productName = core::string("Product");
    settings->defaultScreenWidth = 640;
    settings->defaultScreenHeight = 480;
    settings->SetStackTraceType(kLogTypeError, kStackTraceLogFull);
    fuzz::WriteRecordSeeds(folder, "named", *settings);
    DestroySingleObject(settings);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    PlayerSettings* settings = Produce();
    if (fuzz::ReadRecord(*settings, input))
    {
        settings->DoesSupportResolution(settings->defaultScreenWidth, settings->defaultScreenHeight);
        settings->DoesSupportResolution(0, 0);
        for (int orientation = -1; orientation <= 5; ++orientation)
            settings->GetAutoRotationAllowed(orientation);
        for (int type = kLogTypeError; type <= kLogTypeConsole; ++type)
            settings->GetStackTraceType(LogType(type));
    }
    DestroySingleObject(settings);
    // The awake applied the stored kinds process-wide; the next input starts from the defaults.
    PlayerSettings* defaults = Produce();
    defaults->AwakeFromLoad(kDidLoadFromDisk);
    DestroySingleObject(defaults);
    return 0;
}
