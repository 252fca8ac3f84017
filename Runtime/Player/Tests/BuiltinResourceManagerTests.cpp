// Built-in resources: the 56-entry table in its order, look-ups by type and name, loading on first
// use from the built-in resource file, the failures and their message, and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
std::string Messages(const LogCapture& log)
{
    std::string result;
    for (const LogCapture::Line& line : log.Lines())
        result += line.text.substr(0, line.text.find('\n')) + "\n";
    return result;
}

// A named object as stored: its name.
struct StoredName
{
    core::string m_Name;
    static const char* GetTypeString() { return "NamedObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
    }
};

class BuiltinResourcesTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        ASSERT_NE(nullptr, GetBuiltinResourceManager());
        m_Manager = GetBuiltinResourceManager();
    }
    // The built-in file in the application's resources folder, with these (class, file ID, name).
    struct Stored
    {
        int classID;
        int64_t fileID;
        const char* name;
    };
    void WriteResourceFile(const std::vector<Stored>& objects)
    {
        TestSerializedFile file;
        file.hasTypeTrees = false;
        for (const Stored& stored : objects)
        {
            int32_t typeIndex = -1;
            for (size_t i = 0; i < file.types.size(); ++i)
                if (file.types[i].classID == stored.classID)
                    typeIndex = int32_t(i);
            if (typeIndex == -1)
            {
                TestSerializedFile::Type type;
                type.classID = stored.classID;
                file.types.push_back(type);
                typeIndex = int32_t(file.types.size() - 1);
            }
            StoredName name{core::string(stored.name)};
            TestSerializedFile::Object object;
            object.pathID = stored.fileID;
            object.type = typeIndex;
            object.data = WriteStreamed<false>(name);
            if (stored.classID == 48)
            {
                // A shader's own fields follow: an empty parsed form, no program tables, no
                // dependencies, baked.
                Lumivex::SerializedShader parsed;
                const std::vector<uint8_t> form = WriteStreamed<false>(parsed);
                object.data.insert(object.data.end(), form.begin(), form.end());
                const uint8_t rest[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
                object.data.insert(object.data.end(), rest, rest + sizeof(rest));
            }
            else if (stored.classID == 28)
            {
                // A texture's own fields follow: an empty, readable 2D texture with no pixel bytes.
                const int32_t fields[] = {0, 0, 0, 5, 1, 1, 0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
                const uint8_t* at = reinterpret_cast<const uint8_t*>(fields);
                object.data.insert(object.data.end(), at, at + sizeof(fields));
            }
            else if (stored.classID == 21)
            {
                // A material's own fields follow: no shader (file and path id), no keywords, the
                // default flags and queue, no tags and no saved properties.
                const int32_t fields[] = {0, 0, 0, 0, 5, -1, 0, 0, 0, 0};
                const uint8_t* at = reinterpret_cast<const uint8_t*>(fields);
                object.data.insert(object.data.end(), at, at + sizeof(fields));
            }
            file.objects.push_back(object);
        }
        // The file's object table is ordered by identifier.
        std::sort(file.objects.begin(), file.objects.end(),
                  [](const TestSerializedFile::Object& a, const TestSerializedFile::Object& b)
                  { return a.pathID < b.pathID; });
        const std::vector<uint8_t> bytes = WriteTestSerializedFile(file);
        m_Folder.WriteFile("Resources/tavlo default resources", std::string(bytes.begin(), bytes.end()));
        AddPathRemapsForBuiltinResources(m_Folder.Path());
    }

    TemporaryFolder m_Folder;
    BuiltinResourceManager* m_Manager = nullptr;
};

TEST_F(BuiltinResourcesTest, TheTableIsSortedByNameThenTypeAndReservesIdentifiers)
{
    EXPECT_FALSE(BuiltinResourceManager::AreResourcesInitialized());
    BuiltinResourceManager::InitializeAllResources();
    EXPECT_TRUE(BuiltinResourceManager::AreResourcesInitialized());
    EXPECT_EQ(std::string("Library/tavlo default resources"), m_Manager->GetResourcePath());
    const std::vector<BuiltinResourceManager::Resource>& table = m_Manager->GetResources();
    ASSERT_EQ(58u, table.size());
    for (size_t i = 1; i < table.size(); ++i)
    {
        const int byName = strcmp(table[i - 1].name, table[i].name);
        EXPECT_TRUE(byName < 0 ||
                    (byName == 0 && table[i - 1].type->GetPersistentTypeID() < table[i].type->GetPersistentTypeID()))
            << table[i - 1].name << " before " << table[i].name;
    }
    // Upper-case letters sort before lower-case ones, as bytes do.
    EXPECT_STREQ("Arial.ttf", table[0].name);
    EXPECT_EQ(21, table[0].type->GetPersistentTypeID()); // Material, then Texture2D, then Font
    EXPECT_EQ(28, table[1].type->GetPersistentTypeID());
    EXPECT_EQ(128, table[2].type->GetPersistentTypeID());
    EXPECT_STREQ("pyramid.fbx", table.back().name);

    PersistentManager& persistent = GetPersistentManager();
    const int errorShader = m_Manager->GetResourceInstanceID(TypeOf<Shader>(), "Internal-ErrorShader.shader");
    EXPECT_EQ(persistent.GetInstanceIDFromPathAndFileID("Library/tavlo default resources", 17), errorShader);
    EXPECT_NE(0, errorShader);
    EXPECT_EQ(nullptr, Object::IDToPointer(errorShader)); // reserved, not loaded
    EXPECT_EQ(persistent.GetInstanceIDFromPathAndFileID("Library/tavlo default resources", 11012),
              m_Manager->GetResourceInstanceID(TypeOf<Texture2D>(), "GameSkin/slidert humb hover.png"));
    EXPECT_EQ(0, m_Manager->GetResourceInstanceID(TypeOf<Texture2D>(), "GameSkin/slider thumb hover.png"));
    EXPECT_EQ(0, m_Manager->GetResourceInstanceID(TypeOf<Texture2D>(), "Font.shader")); // another type
    EXPECT_EQ(0, m_Manager->GetResourceInstanceID(nullptr, "Font.shader"));
    EXPECT_EQ(0, m_Manager->GetResourceInstanceID(TypeOf<Shader>(), "Zzz"));
    // Classes this program does not build are found by their identifier.
    EXPECT_NE(0,
              m_Manager->GetResourceInstanceID(Tavlo::Type::GetDeserializationStubForPersistentTypeID(115), "GUISkin"));
}

TEST_F(BuiltinResourcesTest, ObjectsLoadOnFirstUseAndFailuresSayWhich)
{
    WriteResourceFile({{21, 10100, "Arial material"},
                       {128, 10102, "Arial font"},
                       {28, 10103, "Arial texture"},
                       {48, 17, "Hidden/InternalErrorShader"},
                       {48, 10101, "Font shader"},
                       {43, 10202, "Cube"},
                       {28, 10200, "Not a mesh"}});
    {
        LogCapture log;
        // Before initialisation: null and quiet, except for "Soft.psd".
        EXPECT_EQ(nullptr, m_Manager->GetResource<Shader>("Internal-ErrorShader.shader"));
        EXPECT_EQ("", log.Text());
        EXPECT_EQ(nullptr, m_Manager->GetResource<Texture2D>("Soft.psd"));
        EXPECT_EQ("The resource Soft.psd could not be loaded from the resource file!\n", Messages(log));
    }
    BuiltinResourceManager::InitializeAllResources();
    Object* font = m_Manager->GetResource(TypeOf<TextRendering::Font>(), "Arial.ttf");
    Object* material = m_Manager->GetResource<Material>("Arial.ttf");
    Object* texture = m_Manager->GetResource<Texture2D>("Arial.ttf");
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("Arial font", font->GetName());
    EXPECT_STREQ("Arial material", material->GetName());
    EXPECT_STREQ("Arial texture", texture->GetName());
    EXPECT_TRUE(font->Is<TextRendering::Font>() && material->Is<Material>() && texture->Is<Texture2D>());
    const int fontID = m_Manager->GetResourceInstanceID(TypeOf<TextRendering::Font>(), "Arial.ttf");
    EXPECT_EQ(fontID, font->GetInstanceID()); // the same identifier before and after the load
    EXPECT_EQ(font, m_Manager->GetResource(TypeOf<TextRendering::Font>(), "Arial.ttf")); // kept
    EXPECT_NE(nullptr, m_Manager->GetResource<Mesh>("Cube.fbx"));

    LogCapture log;
    EXPECT_EQ(nullptr, m_Manager->GetResource<Texture2D>("Font.shader")); // the name exists, as a shader
    EXPECT_EQ(nullptr, m_Manager->GetResource<Mesh>("Sphere.fbx"));       // in the file as a texture
    EXPECT_EQ(nullptr, m_Manager->GetResource<Mesh>("Quad.fbx"));         // in the table, not in the file
    EXPECT_EQ(nullptr, m_Manager->GetResource<Shader>("Nothing.shader"));
    EXPECT_EQ(nullptr, m_Manager->GetResource<Texture>("Arial.ttf")); // the exact type is the key
    EXPECT_EQ("The resource Font.shader could not be loaded from the resource file!\n"
              "The resource Sphere.fbx could not be loaded from the resource file!\n"
              "The resource Quad.fbx could not be loaded from the resource file!\n"
              "The resource Nothing.shader could not be loaded from the resource file!\n"
              "The resource Arial.ttf could not be loaded from the resource file!\n",
              Messages(log));
    log.Clear();
    // The GUI asked for a missing font every frame and logged the miss every frame: a miss is
    // reported once for its name and type, and another type of the name is its own miss.
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(nullptr, m_Manager->GetResource<Mesh>("Quad.fbx"));
        EXPECT_EQ(nullptr, m_Manager->GetResource<Texture>("Arial.ttf"));
    }
    EXPECT_EQ(nullptr, m_Manager->GetResource<Shader>("Quad.fbx"));
    EXPECT_EQ("The resource Quad.fbx could not be loaded from the resource file!\n", Messages(log));
    log.Clear();

    // Everything in table order, null where the file lacks the object.
    const std::vector<Object*> all = m_Manager->GetAllResources();
    ASSERT_EQ(58u, all.size());
    EXPECT_EQ(material, all[0]);
    EXPECT_EQ(texture, all[1]);
    EXPECT_EQ(font, all[2]);
    // 52 missing objects, three of them said above already, and four console lines from the font
    // shader, which has no sub-shader ("not supported on this GPU", in two parts) and falls back to
    // the error shader (two parts again). The error shader said its four when the material's awake
    // took it as its default.
    EXPECT_EQ(53u, log.Count());

    // Destroyed with the graphics: loaded objects go, nothing is loaded for it, later look-ups fail.
    Shader* shader = m_Manager->GetResource<Shader>("Internal-ErrorShader.shader");
    ASSERT_NE(nullptr, shader);
    const int shaderID = shader->GetInstanceID();
    m_Manager->DestroyAllResources();
    EXPECT_EQ(nullptr, Object::IDToPointer(shaderID));
    EXPECT_EQ(nullptr, Object::IDToPointer(fontID));
    EXPECT_TRUE(m_Manager->GetResources().empty());
    log.Clear();
    EXPECT_EQ(nullptr, m_Manager->GetResource<Shader>("Internal-ErrorShader.shader"));
    EXPECT_EQ("The resource Internal-ErrorShader.shader could not be loaded from the resource file!\n", Messages(log));
}

TEST_F(BuiltinResourcesTest, LateRegistrationsKeepTheTableInOrder)
{
    BuiltinResourceManager::InitializeAllResources();
    const int id = m_Manager->RegisterResourceInternal(20000, "B-Late.shader", TypeOf<Shader>());
    m_Manager->RegisterShader(20001, "Zz-Late.shader");
    EXPECT_EQ(id, m_Manager->GetResourceInstanceID(TypeOf<Shader>(), "B-Late.shader"));
    EXPECT_NE(0, m_Manager->GetResourceInstanceID(TypeOf<Shader>(), "Zz-Late.shader"));
    EXPECT_NE(0, m_Manager->GetResourceInstanceID(TypeOf<Shader>(), "Font.shader"));
    EXPECT_EQ(60u, m_Manager->GetResources().size());
}
} // namespace
