// The 2D physics settings record of "globalgamemanagers" through every read form and its awake,
// then the layer queries the contact filter makes and a world step with the pushed tuning.
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
Physics2DSettings* Produce()
{
    return static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    Physics2DSettings* settings = Produce();
    fuzz::WriteRecordSeeds(folder, "default", *settings);
    settings->SetGravity(Vector2f(3.0f, -20.0f));
    settings->SetVelocityIterations(20);
    settings->SetMaxRotationSpeed(180.0f);
    settings->SetMinPenetrationForPenalty(0.5f);
    settings->IgnoreLayerCollision(4, 9, true);
    settings->SetLayerCollisionMask(31, 0x12345678u);
    fuzz::WriteRecordSeeds(folder, "tuned", *settings);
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
    Physics2DSettings* settings = Produce();
    if (fuzz::ReadRecord(*settings, input))
    {
        for (int a = -1; a <= Physics2DSettings::kLayerCount; ++a)
        {
            settings->GetLayerCollisionMask(a);
            for (int b = 0; b < Physics2DSettings::kLayerCount; b += 7)
                settings->GetIgnoreLayerCollision(a, b);
        }
        settings->CheckConsistency();
        settings->AwakeFromLoad(AwakeFromLoadMode(kDefaultAwakeFromLoad));
        if (b2World* world = GetPhysicsWorld2D())
            world->Step(0.02f, settings->GetVelocityIterations(), settings->GetPositionIterations());
    }
    DestroySingleObject(settings);
    // The solver's tuning is process-wide: the next input starts from the defaults again.
    settings = Produce();
    DestroySingleObject(settings);
    return 0;
}
