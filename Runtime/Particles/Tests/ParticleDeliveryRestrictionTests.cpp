#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

// Keeps the execution restrictions in force each time it hears its system's trigger message.
class TriggerRestrictionListener : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(TriggerRestrictionListener, Tavlo::Component)
public:
    TriggerRestrictionListener(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    std::vector<ExecutionRestrictions> heard;
};
TAVLO_IMPLEMENT_CLASS(TriggerRestrictionListener, "TriggerRestrictionListener", "", 2904, kClassNone);

namespace deliveryrestrictiontests
{
void HeardTrigger(void* receiver, int, MessageData&)
{
    static_cast<TriggerRestrictionListener*>(receiver)->heard.push_back(GetExecutionRestrictions());
}

// The frame's messages to a system's scripts go out with immediate destruction refused (bit 1) and
// the restrictions in force before are put back afterwards, whatever they were.
TEST_F(ParticleFixture, TriggerMessagesAreDeliveredWithImmediateDestructionRefusedAndTheRestrictionsRestored)
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<TriggerRestrictionListener>(),
                                                  MessageIdentifier::kParticleTriggerEvent, &HeardTrigger, nullptr);
    MessageHandler::Get().ResolveCallbacks();
    ParticleSystem& system = MakeQuietSystem();
    auto* listener =
        static_cast<TriggerRestrictionListener*>(AddComponent(system.GetGameObject(), "TriggerRestrictionListener"));
    ASSERT_NE(nullptr, listener);
    system.GetTriggerModule().enabled = true;
    system.Play();
    for (const ExecutionRestrictions before : {ExecutionRestrictions(0), ExecutionRestrictions(4)})
    {
        SCOPED_TRACE(int(before));
        listener->heard.clear();
        const ExecutionRestrictions outer = SetExecutionRestrictions(before);
        Frame(0.02F);
        const ExecutionRestrictions after = SetExecutionRestrictions(outer);
        ASSERT_EQ(1u, listener->heard.size());
        EXPECT_EQ(ExecutionRestrictions(1), listener->heard[0]);
        EXPECT_EQ(before, after);
    }
    system.Stop(kStopEmittingAndClear);
}
} // namespace deliveryrestrictiontests
