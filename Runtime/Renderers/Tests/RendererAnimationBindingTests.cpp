/*
 * Checks how animation curves reach a renderer: an attribute string becomes a GenericBinding,
 * BindValue turns that into a BoundCurve, and values are read and written through the curve once
 * its target object is set. Three bindings are covered, for material slots, for a plain renderer
 * property and for material properties. The fixture has the bindings register with a recording
 * animation interface, then the tests fetch them through their getters. A second recorder stands
 * in for the lighting module, to show which colour writes reach it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"

namespace
{
// Records only the emissive updates; the other calls do nothing. Entry i of renderers belongs with
// entry i of colors, since both grow together.
struct EmissionRecorder : IEnlighten
{
    bool FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& color) override
    {
        renderers.push_back(renderer);
        colors.push_back(color);
        return true;
    }
    bool ScheduleMaterialUpdate(int) override { return false; }
    void SyncRuntimeData(int) override {}
    void SyncRuntimeData(const std::string&) override {}
    void UpdateAllMaterials() override {}
    std::vector<Renderer*> renderers;
    std::vector<ColorRGBAf> colors;
};

// Keeps registrations in the order they arrive, with registered[i] describing bindings[i]. The
// tests rely on that order when they look for a binding by index.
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
        // Clears bindings that may already be set up, so that the initialization below registers
        // afresh and the recorder sees it.
        CleanupRendererAnimationBindingInterface();
        IAnimation* const published = GetIAnimation();
        SetIAnimation(&m_Animation);
        InitializeRendererAnimationBindingInterface();
        // The recorder is needed only while the bindings register. The published interface goes
        // back at once, so nothing later runs against the recorder.
        SetIAnimation(published);
        m_Renderer = Make<SpriteRenderer>();
    }
    void TearDown() override
    {
        // Destroys in reverse order of creation. The renderer is made first, in SetUp, so it goes
        // last, after the materials assigned to it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        CleanupRendererAnimationBindingInterface();
    }
    template<class T>
    T* Make()
    {
        // Whatever is made here is destroyed by TearDown, so tests must not destroy it themselves.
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
    // Three registrations for class 25, in this order. The first is the material slot binding
    // checked below, the second the material property binding that a later test compares with
    // bindings[1].
    ASSERT_EQ((std::vector<std::pair<int, int>>{{25, 21}, {25, 22}, {25, 26}}), m_Animation.registered);
    const IAnimationBinding& binding = *GetRendererAnimationBinding();
    EXPECT_EQ(&binding, m_Animation.bindings[0]);

    // The slot is read as a signed number: -1 is refused, yet -5 is accepted and stored as the
    // unsigned word 4294967291. A missing closing bracket, another array name, an empty string and
    // a float curve are all refused. For refused attributes the slot column is not compared.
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
    // Two slots, with the first material in slot 0 and slot 1 left empty, so the writes below
    // cover both filling an empty slot and replacing a material.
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
        // The slot goes straight into the binding without a string, so BindValue also meets slots
        // the renderer does not have. It still returns 21 for them; it is the reads and writes
        // that must ignore them.
        generic.attribute = uint32_t(s.slot);
        BoundCurve curve;
        EXPECT_EQ(21, binding.BindValue(*m_Renderer, generic, curve));
        // The target has to be filled in before the first read or write through the curve, and the
        // tests do it after BindValue.
        curve.targetObject = m_Renderer;
        const int before = binding.GetPPtrValue(curve);
        binding.SetPPtrValue(curve, second->GetInstanceID());
        // Slots 2 and -5 lie outside the two that exist: the write is dropped, and the slot reads
        // 0 both before and after it.
        EXPECT_EQ(s.written ? second->GetInstanceID() : 0, binding.GetPPtrValue(curve)) << s.slot;
        if (!s.written)
        {
            EXPECT_EQ(0, before) << s.slot;
        }
    }
    EXPECT_EQ(second->GetInstanceID(), m_Renderer->GetMaterial(0));
    EXPECT_EQ(second->GetInstanceID(), m_Renderer->GetMaterial(1));
    // A write past the end must not grow the material array.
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
    // The sign does not matter, only the distance from zero: -0.5 turns shadows on, while 0.0005
    // is close enough to zero to count as off. Each case reverses the one before, so a write
    // without effect would show.
    const struct
    {
        float value;
        bool receives;
    } cases[] = {{-0.5f, true}, {0.0005f, false}, {1, true}, {0, false}};
    for (const auto& c : cases)
    {
        binding.SetFloatValue(curve, c.value);
        EXPECT_EQ(c.receives, m_Renderer->GetReceiveShadows()) << c.value;
        // Reading gives 1 or 0 from the stored flag, not the number written: after -0.5 the curve
        // reads 1.
        EXPECT_EQ(c.receives ? 1.0f : 0.0f, binding.GetFloatValue(curve)) << c.value;
    }
}

TEST_F(RendererAnimationBindingTest, MaterialPropertyAttributesCarryComponentColourAndFloatBits)
{
    // The name's hash fills the low 28 bits and leaves four for flags. Bits 28 and 29 hold the
    // component, 0 to 3; 0x40000000 marks the letters r, g, b, a as opposed to x, y, z, w;
    // 0x80000000 marks a float without a component. So ".a" and ".w" both give component 3 and
    // differ in one bit, while ".x" is the bare hash.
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
        // Starts at 0, the value also expected for each refused attribute, so a partly built word
        // left behind by a refusal would be noticed.
        uint32_t word = 0;
        EXPECT_EQ(c.accepted, GenerateMaterialPropertyAttribute(c.attribute, c.objectCurve, word)) << c.attribute;
        EXPECT_EQ(c.word, word) << c.attribute;
    }
}

namespace
{
// Binds a material-property attribute the way the animation system does.
BoundCurve BindMaterialProperty(const IAnimationBinding& binding, Object& target, const char* attribute)
{
    GenericBinding generic;
    EXPECT_TRUE(binding.GenerateBinding(attribute, false, generic)) << attribute;
    BoundCurve curve;
    EXPECT_EQ(100002, binding.BindValue(target, generic, curve)) << attribute;
    // The curve keeps the target's address, so the target must outlive the returned curve.
    curve.targetObject = &target;
    return curve;
}
} // namespace

TEST_F(RendererAnimationBindingTest, MaterialPropertiesReadFromTheFirstMaterialThatHasThemAndWriteToTheRenderer)
{
    ASSERT_EQ(GetRendererMaterialAnimationBinding(), m_Animation.bindings[1]);
    const IAnimationBinding& binding = *GetRendererMaterialAnimationBinding();
    const Lumivex::FastPropertyName color("_Color"), glossiness("_Glossiness");
    Material* without = Make<Material>();
    without->SetFloat(Lumivex::FastPropertyName("_Cutoff"), 0.5f);
    Material* with = Make<Material>();
    with->SetColor(color, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
    with->SetFloat(glossiness, 0.3f);
    Material* later = Make<Material>();
    later->SetColor(color, ColorRGBAf(1, 1, 1, 1));
    // An empty slot and a material without the property are passed over.
    m_Renderer->SetMaterialCount(4);
    // Slot 0 stays empty and slot 1 has only _Cutoff, so the search has to go on to slot 2. The
    // white colour in slot 3 would show as 1 in the reads below if the last match won.
    m_Renderer->SetMaterial(without, 1);
    m_Renderer->SetMaterial(with, 2);
    m_Renderer->SetMaterial(later, 3);

    // A clip's word whose name was never registered binds no property: nothing is read or written.
    GenericBinding unknown;
    // Only the hash is computed here and no property name is created, so the word is well formed,
    // with the float bit set, but leads to no name.
    unknown.attribute = Lumivex::GenerateFastPropertyName28BitHash("_NamedByNoShaderNorCurve") | 0x80000000u;
    BoundCurve unbound;
    EXPECT_EQ(100002, binding.BindValue(*m_Renderer, unknown, unbound));
    unbound.targetObject = m_Renderer;
    binding.SetFloatValue(unbound, 5.0f);
    EXPECT_EQ(0.0f, binding.GetFloatValue(unbound));
    // The ignored write must not leave an empty property sheet on the renderer either.
    EXPECT_EQ(nullptr, m_Renderer->GetCustomProperties());

    const BoundCurve blue = BindMaterialProperty(binding, *m_Renderer, "material._Color.b");
    const BoundCurve red = BindMaterialProperty(binding, *m_Renderer, "material._Color.r");
    const BoundCurve gloss = BindMaterialProperty(binding, *m_Renderer, "material._Glossiness");
    const BoundCurve missing = BindMaterialProperty(binding, *m_Renderer, "material._NowhereToBeFound.w");
    EXPECT_FLOAT_EQ(0.6f, binding.GetFloatValue(blue));
    EXPECT_FLOAT_EQ(0.2f, binding.GetFloatValue(red));
    EXPECT_FLOAT_EQ(0.3f, binding.GetFloatValue(gloss));
    EXPECT_EQ(0.0f, binding.GetFloatValue(missing));

    // The renderer has no colour yet, so this stores (0, 0, 0.9, 0). Red therefore read 0.2 from
    // the material before the write and reads 0 after it, as the renderer's own value now comes
    // first.
    binding.SetFloatValue(blue, 0.9f);
    binding.SetFloatValue(gloss, 0.7f);
    EXPECT_FLOAT_EQ(0.9f, binding.GetFloatValue(blue));
    EXPECT_FLOAT_EQ(0.7f, binding.GetFloatValue(gloss));
    // A colour the renderer did not hold starts from zeros, not from the material's colour.
    EXPECT_EQ(0.0f, binding.GetFloatValue(red));
    // The shared material is untouched.
    EXPECT_EQ(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), with->GetColor(color));
    EXPECT_FLOAT_EQ(0.3f, with->GetFloat(glossiness));
    ASSERT_NE(nullptr, m_Renderer->GetCustomProperties());
    const ShaderPropertySheet& sheet = *m_Renderer->GetCustomProperties();
    EXPECT_NE(0u, sheet.GetHash()) << "the renderer's values were hashed after the write";
}

TEST_F(RendererAnimationBindingTest, TheBlueEmissionComponentUpdatesTheRealtimeLightmapOnce)
{
    const IAnimationBinding& binding = *GetRendererMaterialAnimationBinding();
    EmissionRecorder gi;
    // The recorder is a local, so the global pointer to it must be cleared before the test
    // returns.
    SetIEnlighten(&gi);
    const char* channels[] = {"material._EmissionColor.r", "material._EmissionColor.g", "material._EmissionColor.b",
                              "material._EmissionColor.a"};
    const float values[] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The two highest index values, 0xFFFF and 0xFFFE, bring no update; 0xFFFD and 3 bring one.
    // The limit lies just below 0xFFFE.
    const struct
    {
        int dynamicLightmap;
        size_t calls;
    } cases[] = {{0xFFFF, 0}, {0xFFFE, 0}, {0xFFFD, 1}, {3, 1}};
    for (const auto& c : cases)
    {
        // Only the recorder is emptied between cases. The renderer is the same throughout and
        // keeps the values written before.
        gi.renderers.clear();
        gi.colors.clear();
        m_Renderer->SetLightmapIndexInt(c.dynamicLightmap, kDynamicLightmap);
        // Writes red, green, blue and alpha in that order. An update for each component would give
        // four calls; the single one expected comes from blue.
        for (int i = 0; i < 4; ++i)
            binding.SetFloatValue(BindMaterialProperty(binding, *m_Renderer, channels[i]), values[i]);
        // A float property of that name is not the colour.
        binding.SetFloatValue(BindMaterialProperty(binding, *m_Renderer, "material._EmissionColor"), 2.0f);
        // Stops the test on a wrong count, so the first entries read below do exist.
        ASSERT_EQ(c.calls, gi.renderers.size()) << c.dynamicLightmap;
        if (c.calls == 1)
        {
            EXPECT_EQ(m_Renderer, gi.renderers[0]);
            // Alpha is written after blue: the module sees the colour as blue left it.
            EXPECT_EQ(0.25f, gi.colors[0].r);
            EXPECT_EQ(0.5f, gi.colors[0].g);
            EXPECT_EQ(0.75f, gi.colors[0].b);
        }
    }
    SetIEnlighten(nullptr);
    // Without the module nothing is called, and the value is still written.
    const BoundCurve blue = BindMaterialProperty(binding, *m_Renderer, "material._EmissionColor.b");
    // The dynamic lightmap index is still 3 from the last case, so this write would call the
    // module if one were set. The value 0.125 differs from the 0.75 left by the loop, which shows
    // that this write took effect.
    binding.SetFloatValue(blue, 0.125f);
    EXPECT_EQ(0.125f, binding.GetFloatValue(blue));
}
