// Animation curves on a light's properties: which paths bind and as what, and each value read and
// written through the light's setters (clamps, derived values, halo), with the binding registered
// with the animation module and taken out of it again.
#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightAnimationBinding.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"

namespace
{
struct LightBindingRecorder : IAnimation
{
    std::vector<std::pair<std::pair<int, int>, IAnimationBinding*>> registered;
    void RegisterIAnimationBinding(int classID, int type, IAnimationBinding* binding) override
    {
        registered.push_back({{classID, type}, binding});
    }
};

class LightAnimationBindingTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        CleanupLightAnimationBindingInterface();
        m_Published = GetIAnimation();
        SetIAnimation(&m_Animation);
        InitializeLightAnimationBindingInterface();
    }
    void TearDown() override
    {
        CleanupLightAnimationBindingInterface();
        SetIAnimation(m_Published);
        LightFixture::TearDown();
    }
    // The curve bound to the light's attribute; its kind is the binding's answer.
    BoundCurve Bind(Light& light, const char* attribute, bool isPPtrCurve = false)
    {
        const IAnimationBinding& binding = *GetLightAnimationBinding();
        GenericBinding generic;
        generic.isPPtrCurve = isPPtrCurve ? 1 : 0;
        EXPECT_TRUE(binding.GenerateBinding(attribute, isPPtrCurve, generic)) << attribute;
        BoundCurve curve;
        curve.targetObject = &light;
        curve.customBinding = GetLightAnimationBinding();
        curve.kind = uint32_t(binding.BindValue(light, generic, curve));
        return curve;
    }

    LightBindingRecorder m_Animation;
    IAnimation* m_Published = nullptr;
};

TEST_F(LightAnimationBindingTest, ThirteenPathsBindAsFloatsOrTheHaloAsABoolAndNothingElseBinds)
{
    ASSERT_EQ(1u, m_Animation.registered.size());
    EXPECT_EQ((std::pair<int, int>{108, 25}), m_Animation.registered[0].first);
    EXPECT_EQ(GetLightAnimationBinding(), m_Animation.registered[0].second);
    Light& light = MakeLight(kLightSpot);
    const IAnimationBinding& binding = *GetLightAnimationBinding();
    for (const char* path : {"m_Color.r", "m_Color.g", "m_Color.b", "m_Color.a", "m_CookieSize", "m_Intensity",
                             "m_Range", "m_Shadows.m_Strength", "m_Shadows.m_Bias", "m_Shadows.m_NormalBias",
                             "m_Shadows.m_NearPlane", "m_SpotAngle"})
        EXPECT_EQ(100002u, Bind(light, path).kind) << path;
    EXPECT_EQ(100001u, Bind(light, "m_DrawHalo").kind);
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("m_Flare", false, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Color", false, generic));
    // An object-reference curve on a bindable path still binds nothing.
    EXPECT_EQ(uint32_t(kUnbound), Bind(light, "m_Intensity", true).kind);

    // Its clean-up takes it out of the module before it is freed.
    CleanupLightAnimationBindingInterface();
    ASSERT_EQ(2u, m_Animation.registered.size());
    EXPECT_EQ((std::pair<int, int>{108, 25}), m_Animation.registered[1].first);
    EXPECT_EQ(nullptr, m_Animation.registered[1].second);
    EXPECT_EQ(nullptr, GetLightAnimationBinding());
}

TEST_F(LightAnimationBindingTest, ValuesGoThroughTheLightsSettersWithTheirClampsAndDerivedValues)
{
    Light& light = MakeLight(kLightSpot);
    light.SetColor(ColorRGBAf(0.2F, 0.4F, 0.6F, 1.0F));
    light.SetIntensity(2.0F);
    const LightPropertyBinding& binding = *GetLightAnimationBinding();

    const BoundCurve alpha = Bind(light, "m_Color.a");
    binding.SetFloatValue(alpha, 0.25F);
    EXPECT_EQ(ColorRGBAf(0.2F, 0.4F, 0.6F, 0.25F), light.GetColor());
    EXPECT_FLOAT_EQ(0.25F, binding.GetFloatValue(alpha));
    // The final colour follows the new colour at once.
    const float finalRed = light.GetLightData().m_FinalColor.r;
    binding.SetFloatValue(Bind(light, "m_Color.r"), 0.8F);
    EXPECT_NE(finalRed, light.GetLightData().m_FinalColor.r);

    const struct
    {
        const char* path;
        float set;
        float read;
    } cases[] = {
        {"m_Intensity", 12.0F, 8.0F},          // clamped to [0, 8]
        {"m_Range", -3.0F, 0.0F},              // not above 0 is 0
        {"m_SpotAngle", 200.0F, 179.0F},       // the consistency check clamps
        {"m_CookieSize", 4.0F, 4.0F},
        {"m_DrawHalo", 0.5F, 1.0F},            // any value but 0 turns it on
        {"m_Shadows.m_Bias", 20.0F, 20.0F},    // stored unclamped
        {"m_Shadows.m_Strength", 3.0F, 3.0F},
        {"m_Shadows.m_NormalBias", 5.0F, 5.0F},
        {"m_Shadows.m_NearPlane", 0.01F, 0.01F},
    };
    for (const auto& c : cases)
    {
        const BoundCurve curve = Bind(light, c.path);
        binding.SetFloatValue(curve, c.set);
        EXPECT_FLOAT_EQ(c.read, binding.GetFloatValue(curve)) << c.path;
    }
    // The spot values are recomputed from the clamped angle.
    EXPECT_FLOAT_EQ(1.0F / std::tan(179.0F * 3.14159265F / 360.0F), light.GetLightData().m_CotanHalfSpotAngle);

    // An area light's range reads as its computed area range.
    Light& area = MakeLight(kLightArea);
    const BoundCurve range = Bind(area, "m_Range");
    EXPECT_FLOAT_EQ(area.GetLightData().CalculateAreaRange(), binding.GetFloatValue(range));
    EXPECT_NE(area.GetLightData().m_Range, binding.GetFloatValue(range));
}

TEST_F(LightAnimationBindingTest, AValueSetWhileARenderHoldsTheRecordGoesToAPrivateCopy)
{
    Light& light = MakeLight(kLightPoint);
    SharedLightData* held = light.AcquireLightData();
    const float before = held->m_Intensity;
    GetLightAnimationBinding()->SetFloatValue(Bind(light, "m_Intensity"), 5.0F);
    EXPECT_EQ(before, held->m_Intensity);
    EXPECT_FLOAT_EQ(5.0F, light.GetIntensity());
    held->Release();
}
} // namespace
