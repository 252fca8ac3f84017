// A script's trigger list written back through the managed list: the offset names the first
// event entry, the count is cut to the list, and an entry past the events ends the write with one
// error, keeping the records written before it.
#include <string>
#include <vector>

#include "Runtime/Particles/Tests/ParticleBindingsTestFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ParticleTriggerListCallsTest : public ParticleComponentCallsTest
{
};

TEST_F(ParticleTriggerListCallsTest, TriggerParticlesWrittenBackFromAListStopAtTheEventsEndWithOneError)
{
    EmitNow(4);
    ParticleSystemParticles& p = m_System->GetParticles();
    // Entries 0 and 1 of the enter list name particles 3 and 1.
    p.triggerEvents.Add(TriggerEvents::kEnter, 3);
    p.triggerEvents.Add(TriggerEvents::kEnter, 1);
    const auto call = [this](std::vector<void*> args)
    {
        return CallEngineMember(m_EngineImage, "ParticleSystemExtensionsImpl", nullptr, "SetTriggerParticles",
                                std::move(args));
    };
    const char kError[] = "Assigning trigger particles to the wrong event type!";
    const struct
    {
        int offset, count, listed;
        float x[4]; // the particles' x after the write (each starts at 10 + its index)
        size_t errors;
    } rows[] = {
        {0, 2, 2, {10, 2.5F, 12, 1.5F}, 0}, {1, 3, 3, {10, 1.5F, 12, 13}, 1}, // entry 2 is past the list's two
        {0, 9, 1, {10, 11, 12, 1.5F}, 0},                                     // the count is cut to the list
        {-1, 2, 2, {10, 11, 12, 13}, 1},    {2, 1, 1, {10, 11, 12, 13}, 1},
        {0, 0, 2, {10, 11, 12, 13}, 0},     {0, -3, 2, {10, 11, 12, 13}, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "offset " << row.offset << " count " << row.count << " listed "
                                        << row.listed);
        for (int i = 0; i < 4; ++i)
            p.Float(kParticlePositionX)[i] = 10.0F + float(i);
        std::vector<ParticleSystemParticle> records(size_t(row.listed));
        for (size_t i = 0; i < records.size(); ++i)
        {
            records[i] = ParticleSystemParticle{};
            records[i].position = Vector3f(1.5F + float(i), 0.0F, 0.0F);
            records[i].lifetime = records[i].startLifetime = 5.0F;
        }
        MonoObject* list = NewManagedList("TavloEngine.ParticleSystem/Particle, TavloEngine",
                                          int(sizeof(ParticleSystemParticle)), records.data(), row.listed);
        ASSERT_NE(nullptr, list);
        int enter = TriggerEvents::kEnter, offset = row.offset, count = row.count;
        LogCapture log;
        EXPECT_EQ("", call({m_Wrapper, &enter, list, &offset, &count}).exception);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.x[i], p.Float(kParticlePositionX)[i]) << "particle " << i;
        EXPECT_EQ(row.errors, log.Count()) << log.Text();
        if (row.errors > 0)
        {
            EXPECT_NE(std::string::npos, log.Text().find(kError)) << log.Text();
        }
    }
    p.triggerEvents.Clear();
}
} // namespace
