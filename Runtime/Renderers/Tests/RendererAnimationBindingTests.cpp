#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
struct RendererBindingRecorder : IAnimation
{
    std::vector<std::pair<int, int>> registered;
    std::vector<IAnimationBinding*> bindings;
    void RegisterIAnimationBinding(int c, int t, IAnimationBinding* b) override
    {
        registered.push_back({c, t});
        bindings.push_back(b);
    }
};

class RendererAnimationBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CleanupRendererAnimationBindingInterface();
        SetIAnimation(&m_Animation);
        InitializeRendererAnimationBindingInterface();
        SetIAnimation(nullptr);
        m_Renderer = Make<SpriteRenderer>();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        CleanupRendererAnimationBindingInterface();
    }
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }

    RendererBindingRecorder m_Animation;
    SpriteRenderer* m_Renderer = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(RendererAnimationBindingTest, MaterialSlotCurvesBindOnlyObjectReferencesToExistingSlots)
{
    ASSERT_EQ((std::vector<std::pair<int, int>>{{25, 21}, {25, 26}}), m_Animation.registered);
    const IAnimationBinding& binding = *GetRendererAnimationBinding();
    EXPECT_EQ(&binding, m_Animation.bindings[0]);

    const struct
    {
        const char* attribute;
        bool objectCurve;
        bool accepted;
        int slot;
    } cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2},
        {"m_Materials.Array.data[2]", false, false, 0},
        {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[-5]", true, true, -5},
        {"m_Materials.Array.data[3", true, false, 0},
        {"m_Material.Array.data[1]", true, false, 0},
        {"", true, false, 0},
    };
    for (const auto& c : cases)
    {
        GenericBinding generic;
        EXPECT_EQ(c.accepted, binding.GenerateBinding(c.attribute, c.objectCurve, generic)) << c.attribute;
        if (c.accepted)
        {
            EXPECT_EQ(uint32_t(c.slot), generic.attribute) << c.attribute;
        }
    }

    Material* first = Make<Material>();
    Material* second = Make<Material>();
    m_Renderer->SetMaterialCount(2);
    m_Renderer->SetMaterial(first, 0);
    const struct
    {
        int slot;
        int read;
        bool written;
    } slots[] = {{1, 0, true}, {0, 0, true}, {2, 0, false}, {-5, 0, false}};
    for (const auto& s : slots)
    {
        GenericBinding generic;
        generic.attribute = uint32_t(s.slot);
        BoundCurve curve;
        EXPECT_EQ(21, binding.BindValue(*m_Renderer, generic, curve));
        curve.targetObject = m_Renderer;
        const int before = binding.GetPPtrValue(curve);
        binding.SetPPtrValue(curve, second->GetInstanceID());
        EXPECT_EQ(s.written ? second->GetInstanceID() : 0, binding.GetPPtrValue(curve)) << s.slot;
        if (!s.written)
        {
            EXPECT_EQ(0, before) << s.slot;
        }
    }
    EXPECT_EQ(second->GetInstanceID(), m_Renderer->GetMaterial(0));
    EXPECT_EQ(second->GetInstanceID(), m_Renderer->GetMaterial(1));
    EXPECT_EQ(2, m_Renderer->GetMaterialCount());
}

TEST_F(RendererAnimationBindingTest, ReceiveShadowsIsAGenericFloatProperty)
{
    GenericPropertyBinding& binding = *GetGenericRendererAnimationBinding();
    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding("m_ReceiveShadows", false, generic));
    BoundCurve curve;
    EXPECT_EQ(100001, binding.BindValue(*m_Renderer, generic, curve));
    curve.targetObject = m_Renderer;
    const struct
    {
        float value;
        bool receives;
    } cases[] = {{-0.5f, true}, {0.0005f, false}, {1, true}, {0, false}};
    for (const auto& c : cases)
    {
        binding.SetFloatValue(curve, c.value);
        EXPECT_EQ(c.receives, m_Renderer->GetReceiveShadows()) << c.value;
        EXPECT_EQ(c.receives ? 1.0f : 0.0f, binding.GetFloatValue(curve)) << c.value;
    }
}

TEST_F(RendererAnimationBindingTest, MaterialPropertyAttributesCarryComponentColourAndFloatBits)
{
    const uint32_t color = Lumivex::GenerateFastPropertyName28BitHash("_Color");
    const struct
    {
        const char* attribute;
        bool objectCurve;
        bool accepted;
        uint32_t word;
    } cases[] = {
        {"material._Color.a", false, true, color | 0x30000000u | 0x40000000u},
        {"material._Color.w", false, true, color | 0x30000000u},
        {"material._Color.g", false, true, color | 0x10000000u | 0x40000000u},
        {"material._Color.x", false, true, color},
        {"material._Glossiness", false, true, Lumivex::GenerateFastPropertyName28BitHash("_Glossiness") | 0x80000000u},
        {"material._Color.rg", false, false, 0},
        {"material._Color.q", false, false, 0},
        {"material._Color.", false, false, 0},
        {"material._Color.a", true, false, 0},
        {"materials._Color.a", false, false, 0},
    };
    for (const auto& c : cases)
    {
        uint32_t word = 0;
        EXPECT_EQ(c.accepted, GenerateMaterialPropertyAttribute(c.attribute, c.objectCurve, word)) << c.attribute;
        EXPECT_EQ(c.word, word) << c.attribute;
    }
}
