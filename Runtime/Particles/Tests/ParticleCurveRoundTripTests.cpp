// Curves and gradients of every module view handed to a script and back: a script's own assembly
// writes them in each mode, reads each one and writes it back as read, and the system's stored
// bytes are the same before and after the copy.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/Tests/ParticleBindingsTestFixtures.h"

namespace
{
class ParticleCurveRoundTripTest : public ParticleModuleBindingsTest
{
protected:
    void SetUp() override
    {
        ParticleModuleBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        auto open = RuntimeEntry<MonoAssembly* (*)(MonoDomain*, const char*)>("mono_domain_assembly_open");
        auto image = RuntimeEntry<MonoImage* (*)(MonoAssembly*)>("mono_assembly_get_image");
        MonoAssembly* scripts = open(scripting_domain_get(), GetPlayerScriptsFixtureAssemblyPath().c_str());
        ASSERT_NE(nullptr, scripts);
        m_Scripts = scripting_class_from_name(image(scripts), "PlayerScripts", "ParticleCurveRoundTrip");
        ASSERT_NE(nullptr, m_Scripts);
    }
    // The scripts' curves and gradients, and those handed to them, hold native copies that their
    // finalizers free: a full collection and its finalizers before the leak check.
    void TearDown() override
    {
        scripting_gc_collect(scripting_gc_maxgeneration());
        MonoClass* gc = scripting_class_from_name(scripting_get_corlib(), "System", "GC");
        ASSERT_NE(nullptr, gc);
        ScriptingInvocation wait(gc, "WaitForPendingFinalizers");
        MonoObject* exception = nullptr;
        wait.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
        GetMemoryManager().FrameMaintenance(false);
        ParticleModuleBindingsTest::TearDown();
    }

    // The script's method on the system's game object (with the two modes for SetEvery); the names
    // of the values it visited, one a line.
    std::string Run(const char* method, std::vector<int> modes = {})
    {
        ScriptingInvocation invocation(m_Scripts, method);
        invocation.AddObject(Scripting::ScriptingWrapperFor(m_Object));
        for (int mode : modes)
            invocation.AddInt(mode);
        MonoObject* exception = nullptr;
        MonoString* names = invocation.Invoke<MonoString*>(&exception);
        EXPECT_EQ(nullptr, exception) << method;
        return names != nullptr ? MonoStringToCpp(names) : std::string();
    }

    // The engine's own curves and gradients of the modules the views reach, a sample of each view.
    std::vector<const MinMaxCurve*> SomeCurves() const
    {
        const ParticleSystem& s = *m_System;
        ParticleSystem& w = const_cast<ParticleSystem&>(s);
        return {&w.GetInitialModule().startSize,
                &w.GetInitialModule().gravityModifier,
                &w.GetEmissionModule().data.rateOverTime,
                &w.GetVelocityModule().y,
                &w.GetForceModule().z,
                &w.GetClampVelocityModule().magnitude,
                &w.GetSizeModule().curve,
                &w.GetRotationModule().curve,
                &w.GetCollisionModule().m_Bounce,
                &w.GetUVModule().frameOverTime,
                &w.GetTrailModule().widthOverTrail,
                &w.GetNoiseModule().remapZ,
                &w.GetLightsModule().intensityCurve,
                &w.GetInheritVelocityModule().m_Curve};
    }
    std::vector<const MinMaxGradient*> SomeGradients() const
    {
        ParticleSystem& w = *m_System;
        return {&w.GetInitialModule().startColor, &w.GetColorModule().gradient, &w.GetColorBySpeedModule().gradient,
                &w.GetTrailModule().colorOverLifetime, &w.GetTrailModule().colorOverTrail};
    }

    MonoClass* m_Scripts = nullptr;
};

// The first offset at which two byte strings differ, or -1.
long FirstStoredByteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return x == a.end() && y == b.end() ? -1L : long(x - a.begin());
}

TEST_F(ParticleCurveRoundTripTest, EveryModeOfEveryViewsCurvesAndGradientsComesBackByteForByte)
{
    struct Case
    {
        int curveMode, gradientMode;
    };
    // Each curve mode beside each gradient mode at least once.
    const Case cases[] = {{kMMCScalar, kMMGColor},
                          {kMMCCurve, kMMGGradient},
                          {kMMCTwoCurves, kMMGRandomBetweenTwoColors},
                          {kMMCTwoConstants, kMMGRandomBetweenTwoGradients},
                          {kMMCCurve, kMMGRandomColor}};
    const std::vector<uint8_t> untouched = TransferTest::Write(*m_System);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "curves " << c.curveMode << " gradients " << c.gradientMode);
        const std::string set = Run("SetEvery", {c.curveMode, c.gradientMode});
        // Every view's values, the start colour and the trails' last among them.
        for (const char* name : {"main.startSize\n", "main.startColor\n", "emission.rateOverTime\n", "noise.remapZ\n",
                                 "lights.intensity\n", "trails.colorOverTrail\n"})
            EXPECT_NE(std::string::npos, set.find(name)) << name << set;
        for (const MinMaxCurve* curve : SomeCurves())
            EXPECT_EQ(c.curveMode, curve->minMaxState);
        for (const MinMaxGradient* gradient : SomeGradients())
            EXPECT_EQ(c.gradientMode, gradient->minMaxState);
        // Writing the system checks its values as it stores them (a sheet's frame curves are held
        // below the last frame, which these scales pass), so the first write settles them.
        EXPECT_NE(untouched, TransferTest::Write(*m_System));
        const std::vector<uint8_t> before = TransferTest::Write(*m_System);

        EXPECT_EQ(set, Run("CopyEvery"));
        const std::vector<uint8_t> after = TransferTest::Write(*m_System);
        EXPECT_EQ(-1L, FirstStoredByteDifference(before, after))
            << before.size() << " bytes, " << after.size() << " after";
    }
}
} // namespace
