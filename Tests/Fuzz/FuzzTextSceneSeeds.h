#pragma once
// Scene seeds of the two legacy text components: text meshes (with their mesh renderer) and GUI
// texts with an empty text, the longest text a mesh can hold and one past it, a font in another file
// that is not there, a bitmap font of the same file asked for a size and style, every anchor, 9 and
// -1; and each component's record under the layouts of versions 1 and 2.
#include <initializer_list>
#include <string>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace fuzz
{
// A bitmap font of one glyph ('x', 8 pixels wide) at 10 pixels.
inline TextRendering::Font* MakeSeedBitmapFont()
{
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (font == nullptr)
        return nullptr;
    font->Reset();
    font->SetName("Bitmap");
    TextRenderingPrivate::CharacterInfo x;
    x.index = 'x';
    x.uv = Rectf(0.0F, 1.0F, 0.5F, -1.0F);
    x.vert = Rectf(0.0F, 0.0F, 8.0F, -10.0F);
    x.advance = 8.0F;
    font->GetImpl().m_FontSize = 10.0F;
    font->GetImpl().SetCharacterInfos({x});
    return font;
}

inline void WriteTextComponentSeeds(const std::string& folder)
{
    const std::string longest(16382, 'x');
    const std::string pastLongest(16383, 'y');
    struct Form
    {
        const char* name;
        const std::string* text;
        int anchor;
        bool bitmap;  // a bitmap font of the file, asked for size 14 and bold
        bool missing; // a font in a file that is not there
    };
    const std::string empty, words = "Two\nlines <b>bold</b>\tand a tab";
    const Form forms[] = {
        {"empty", &empty, 0, false, false},
        {"longest", &longest, 4, false, false},
        {"past-longest", &pastLongest, 8, false, false},
        {"missing-font", &words, 5, false, true},
        {"bitmap-size", &words, 3, true, false},
    };
    auto write = [&](const char* componentName, const std::string& seedName, const Form& form, int anchor, bool older)
    {
        TextRendering::Font* bitmap = form.bitmap ? MakeSeedBitmapFont() : nullptr;
        GameObject& gameObject =
            CreateGameObject("text", "Transform", componentName,
                             std::string(componentName) == "TextMesh" ? "MeshRenderer" : nullptr, nullptr);
        PPtr<TextRendering::Font> font(bitmap);
        if (auto* mesh = gameObject.QueryComponent<TextRenderingPrivate::TextMesh>())
        {
            mesh->SetText(core::string(form.text->c_str(), form.text->size()));
            mesh->SetAnchor(int16_t(anchor));
            mesh->SetFontSize(form.bitmap ? 14 : 0);
            mesh->SetFontStyle(form.bitmap ? 1 : 0);
            mesh->SetFont(font);
        }
        if (auto* gui = gameObject.QueryComponent<TextRenderingPrivate::GUIText>())
        {
            gui->m_Text = core::string(form.text->c_str(), form.text->size());
            gui->m_Anchor = int16_t(anchor);
            gui->m_FontSize = form.bitmap ? 14 : 0;
            gui->m_FontStyle = form.bitmap ? 1 : 0;
            gui->SetFont(font);
        }
        SceneWriter writer;
        writer.AddHierarchy(gameObject);
        TextRendering::Font* absent = nullptr;
        if (bitmap != nullptr)
            writer.Add(*bitmap);
        else if (form.missing)
        {
            absent = MakeSeedBitmapFont();
            if (absent != nullptr)
            {
                writer.AddExternal(*absent, "missing.assets", 7);
                if (auto* mesh = gameObject.QueryComponent<TextRenderingPrivate::TextMesh>())
                    mesh->SetFont(PPtr<TextRendering::Font>(absent));
                if (auto* gui = gameObject.QueryComponent<TextRenderingPrivate::GUIText>())
                    gui->SetFont(PPtr<TextRendering::Font>(absent));
            }
        }
        if (older)
        {
            const Tavlo::Type* type = std::string(componentName) == "TextMesh"
                                          ? TypeOf<TextRenderingPrivate::TextMesh>()
                                          : TypeOf<TextRenderingPrivate::GUIText>();
            // The same record under the tree of an older version: read field by field, as stored.
            for (const int version : {1, 2})
            {
                TestSerializedFile file;
                if (!writer.AppendTo(file))
                    break;
                for (TestSerializedFile::Type& stored : file.types)
                    if (stored.classID == type->GetPersistentTypeID() && stored.tree)
                        stored.tree->NodeOf(stored.tree->Root()).m_Version = int16_t(version);
                WriteSeed(folder, seedName + "-version" + std::to_string(version), WriteTestSerializedFile(file));
            }
        }
        else
        {
            std::string error;
            const std::vector<uint8_t> bytes = writer.Write(&error);
            if (!bytes.empty())
                WriteSeed(folder, seedName, bytes);
        }
        DestroyObjectHighLevel(&gameObject);
        if (bitmap != nullptr)
            DestroySingleObject(bitmap);
        if (absent != nullptr)
            DestroySingleObject(absent);
    };
    for (const char* component : {"TextMesh", "GUIText"})
    {
        for (const Form& form : forms)
            write(component, std::string(component) + "-" + form.name, form, form.anchor, false);
        for (int anchor = -1; anchor <= 9; ++anchor)
            write(component, std::string(component) + "-anchor" + std::to_string(anchor), forms[3 + (anchor & 1)],
                  anchor, false);
        write(component, std::string(component) + "-older", forms[4], 2, true);
    }
    // The meshes the components laid out stay cached until the next frames; none come here.
    TextRenderingPrivate::TextMeshGenerator::Flush();
}
} // namespace fuzz
