// Every setter of a text mesh: the value it already has leaves the mesh alone (the same instance,
// the same vertices, no rebuild), another value rebuilds it once into the same mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Text/Tests/TextObjectsTest.h"
#include "Runtime/Text/TextMesh.h"

// The fixture pairs these two calls around the life of the text object.
void InitializeModule_TextRendering();
void CleanupModule_TextRendering();

namespace
{
using TextRenderingPrivate::TextMesh;

// Returns a copy of the positions, so a snapshot taken before a rebuild stays as it was while the
// mesh itself is overwritten. An empty mesh gives an empty vector and is never asked for its
// vertices.
std::vector<Vector3f> VerticesOf(const Mesh& mesh)
{
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    if (!positions.empty())
        mesh.ExtractVertexArray(positions.data());
    return positions;
}

class TextMeshSettersTest : public TextObjectsTest<NullGfxDevice>
{
protected:
    void SetUp() override
    {
        TextObjectsTest::SetUp();
        // The module starts before the object with a TextMesh component is made, and TearDown
        // undoes the steps in reverse.
        InitializeModule_TextRendering();
        m_Font = &MakeDynamicFont();
        m_Font->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Other = &MakeDynamicFont();
        // The base fixture gives its fonts size 20. Size 30 makes the second font lay the same
        // text out differently, which the "font" row relies on.
        m_Other->GetImpl().m_FontSize = 30.0F;
        m_Other->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Object = &CreateGameObjectWithHideFlags("Text", true, 0, "Transform", "TextMesh", nullptr);
    }
    void TearDown() override
    {
        // The object goes first, while the module is still up and the fonts it refers to still
        // exist. The base TearDown destroys the fonts.
        DestroyObjectHighLevel(m_Object);
        CleanupModule_TextRendering();
        TextObjectsTest::TearDown();
    }

    TextRendering::Font* m_Font = nullptr;
    TextRendering::Font* m_Other = nullptr;
    GameObject* m_Object = nullptr;
};

TEST_F(TextMeshSettersTest, AnEqualValueLeavesTheMeshAloneAndAnotherRebuildsItOnce)
{
    TextMesh& text = *m_Object->QueryComponent<TextMesh>();
    text.SetFont(m_Font);
    // The tab is there for the "tab size" row, which could move nothing without one.
    text.SetText("Same\tvalue");
    using Setter = std::function<void(TextMesh&, bool)>;
    // In each row, false stands for the value the mesh holds when the row starts and true for a
    // different one. Rich text is passed inverted because its starting value is true.
    const struct
    {
        const char* name;
        bool moves; // another value moves the vertices of this one-line text with a tab
        Setter set; // the value the text has, or another one
    } setters[] = {
        {"text", true, [](TextMesh& t, bool other) { t.SetText(other ? "Other\tvalue" : "Same\tvalue"); }},
        {"font", true, [this](TextMesh& t, bool other) { t.SetFont(other ? m_Other : m_Font); }},
        {"font size", true, [](TextMesh& t, bool other) { t.SetFontSize(other ? 24 : 0); }},
        {"font style", false, [](TextMesh& t, bool other) { t.SetFontStyle(other ? 1 : 0); }},
        {"alignment", false, [](TextMesh& t, bool other) { t.SetAlignment(other ? 2 : 0); }},
        {"anchor", true, [](TextMesh& t, bool other) { t.SetAnchor(other ? 8 : 0); }},
        {"offset z", true, [](TextMesh& t, bool other) { t.SetOffsetZ(other ? 1.5F : 0.0F); }},
        {"character size", true, [](TextMesh& t, bool other) { t.SetCharacterSize(other ? 0.25F : 1.0F); }},
        {"line spacing", false, [](TextMesh& t, bool other) { t.SetLineSpacing(other ? 2.0F : 1.0F); }},
        {"tab size", true, [](TextMesh& t, bool other) { t.SetTabSize(other ? 8.0F : 4.0F); }},
        {"rich text", false, [](TextMesh& t, bool other) { t.SetRichText(!other); }},
        {"colour", false,
         [](TextMesh& t, bool other)
         { t.SetColor(other ? ColorRGBA32(255, 255, 255, 254) : ColorRGBA32(255, 255, 255, 255)); }},
    };
    // The rows share one text mesh, so a row has to put its value back before the next one starts.
    for (const auto& setter : setters)
    {
        SCOPED_TRACE(setter.name);
        Mesh* mesh = text.GetMesh();
        ASSERT_NE(nullptr, mesh);
        // The snapshot must come before the first setter call, because a rebuild writes into this
        // same mesh.
        const std::vector<Vector3f> before = VerticesOf(*mesh);
        ASSERT_FALSE(before.empty());
        const int rebuilds = text.GetRebuildCount();
        setter.set(text, false);
        EXPECT_EQ(rebuilds, text.GetRebuildCount());
        EXPECT_EQ(mesh, text.GetMesh());
        const std::vector<Vector3f> after = VerticesOf(*mesh);
        // This has to stop the test on failure: memcmp below reads before.size() elements from
        // both arrays.
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size() * sizeof(Vector3f)));

        setter.set(text, true);
        // The count is read before GetMesh is called again, so a rebuild put off until the mesh is
        // asked for would show up here.
        EXPECT_EQ(rebuilds + 1, text.GetRebuildCount());
        EXPECT_EQ(mesh, text.GetMesh());
        if (setter.moves)
        {
            const std::vector<Vector3f> moved = VerticesOf(*mesh);
            // A different vertex count already proves a change, and testing it first keeps memcmp
            // from reading past a shorter array.
            EXPECT_TRUE(moved.size() != before.size() ||
                        std::memcmp(before.data(), moved.data(), before.size() * sizeof(Vector3f)) != 0);
        }
        // Setting the other value again shows that a setter compares with the current value, not
        // with the default.
        setter.set(text, true);
        EXPECT_EQ(rebuilds + 1, text.GetRebuildCount());
        // Back to the value the others expect.
        setter.set(text, false);
        // Two rebuilds in total: one to the other value and one back.
        EXPECT_EQ(rebuilds + 2, text.GetRebuildCount());
        EXPECT_EQ(before.size(), VerticesOf(*text.GetMesh()).size());
    }
}
} // namespace
