// The scripting manager's tables on the real runtime: common classes, module tables, nested type
// look-ups and the tables between native types and managed classes after a load pass.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/TestObjectClasses.h"

// A native type that has no managed class of its own.
TEST_VALUE_OBJECT_CLASS(TableTestTransform, Transform)
TAVLO_IMPLEMENT_CLASS(TableTestTransform, "TableTestTransform", "", 1490, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TableTestTransform)

namespace
{
using ScriptingManagerTest = ManagedObjectsRuntimeTest;

std::vector<std::string> s_Order;
CommonScriptingClasses* s_Watched = nullptr;
void FillModule()
{
    // Modules fill before the record.
    s_Order.push_back(s_Watched->int32 == nullptr ? "fill before" : "fill after");
}
void ClearModule()
{
    s_Order.push_back(s_Watched->int32 != nullptr ? "clear before" : "clear after");
}
void FillWithData(void* data)
{
    s_Order.push_back(std::string("fill ") + static_cast<const char*>(data));
}
void Refused()
{
    s_Order.push_back("refused");
}

TEST_F(ScriptingManagerTest, ModuleTablesRunWithTheCommonClassesUntilTheListIsFull)
{
    CommonScriptingClasses record;
    s_Watched = &record;
    s_Order.clear();
    ASSERT_TRUE(SetupModuleScriptingClasses(&FillModule, &ClearModule));
    static char data[] = "with data";
    ASSERT_TRUE(SetupModuleScriptingClasses(&FillWithData, &FillWithData, data));
    LogCapture log;
    FillCommonScriptingClasses(record);
    EXPECT_EQ("", log.Text());
    EXPECT_EQ((std::vector<std::string>{"fill before", "fill with data"}), s_Order);

    MonoImage* corlib = scripting_get_corlib();
    EXPECT_EQ(scripting_class_from_name(corlib, "System", "Int32"), record.int32);
    EXPECT_EQ(scripting_class_from_name(corlib, "System.Collections", "IEnumerator"), record.iEnumerator);
    EXPECT_EQ(scripting_class_from_name(corlib, "System", "DateTime"), record.dateTime);
    EXPECT_EQ(m_EngineImage, record.engineImage);
    EXPECT_EQ(scripting_array_class_get(record.floatSingle, 1), record.floatSingleArray);
    EXPECT_STREQ("get_Current", scripting_method_get_name(record.IEnumerator_Current));
    EXPECT_STREQ("Dispose", scripting_method_get_name(record.IDisposable_Dispose));
    EXPECT_NE(nullptr, record.enumClass);

    s_Order.clear();
    ClearCommonScriptingClasses(record);
    EXPECT_EQ((std::vector<std::string>{"clear before", "fill with data"}), s_Order);
    EXPECT_EQ(nullptr, record.int32);
    EXPECT_EQ(nullptr, record.IEnumerator_MoveNext.method);

    // The lists hold 64 pairs in all: registration goes on until one is refused, each refusal loudly.
    int added = 0;
    while (SetupModuleScriptingClasses(&Refused, &Refused) && added < 100)
        ++added;
    EXPECT_LT(added, 64);
    EXPECT_FALSE(SetupModuleScriptingClasses(&Refused, &Refused));
    ASSERT_EQ(2u, log.Count()) << log.Text();
    for (const LogCapture::Line& line : log.Lines())
        EXPECT_EQ(0u, line.text.find("Callback registration failed. Increase kMaxCallback.\n")) << line.text;
    s_Order.clear();
    FillCommonScriptingClasses(record);
    EXPECT_EQ(size_t(added) + 2, s_Order.size());
}

TEST_F(ScriptingManagerTest, NestedNamesWalkTheNestedClasses)
{
    MonoClass* c = OptionalType("ScriptingFixture.dll", "", "NestA/NestB/NestC");
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("NestC", scripting_class_get_name(c));
    EXPECT_STREQ("NestB", scripting_class_get_name(scripting_class_get_declaring_type(c)));
    EXPECT_EQ(FixtureClass("NestA"), OptionalType("ScriptingFixture.dll", "", "NestA"));
    LogCapture log;
    EXPECT_EQ(nullptr, OptionalType("ScriptingFixture.dll", "", "NestA/Missing/NestC"));
    EXPECT_EQ(nullptr, OptionalType("ScriptingFixture.dll", "", "NestA/NestC"));
    EXPECT_EQ("", log.Text());
    EXPECT_EQ(nullptr, RequireType("ScriptingFixture.dll", "", "NestA/Missing/NestC"));
    EXPECT_EQ(0u, log.Text().find("Unable to find type [ScriptingFixture.dll].NestA/Missing/NestC\n")) << log.Text();

    log.Clear();
    EXPECT_NE(nullptr, OptionalMethod("ScriptingFixture.dll", "", "InvocationTarget", "OnlyInBase").method);
    EXPECT_EQ(nullptr, RequireMethod("ScriptingFixture.dll", "", "InvocationTarget", "Absent").method);
    EXPECT_EQ(0u, log.Text().find("Unable to find method Absent in [ScriptingFixture.dll].InvocationTarget\n"))
        << log.Text();
}

TEST_F(ScriptingManagerTest, TheLoadPassBuildsTheTablesBetweenNativeTypesAndClasses)
{
    ScriptingManager& manager = GetScriptingManager();
    EXPECT_EQ(&manager, static_cast<ScriptingManager*>(&GetMonoManager()));
    // The pass filled the common classes.
    EXPECT_EQ(scripting_class_from_name(scripting_get_corlib(), "System", "String"), manager.GetCommonClasses().string);

    MonoClass* transform = EngineClass("Transform");
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(transform, manager.ClassForNativeType(TypeOf<Transform>()));
    EXPECT_EQ(TypeOf<Transform>(), manager.NativeTypeForScriptingClass(transform));
    // A type without a class of its own is wrapped by its base's; the class still stands for the base.
    EXPECT_EQ(transform, manager.ClassForNativeType(TypeOf<TableTestTransform>()));
    EXPECT_EQ(transform, Scripting::ScriptingWrapperClassForNativeType(TypeOf<TableTestTransform>()));
    EXPECT_EQ(EngineClass("Object"), manager.ClassForNativeType(TypeOf<Object>()));
    EXPECT_EQ(nullptr, manager.NativeTypeForScriptingClass(FixtureClass("InvocationTarget")));
    EXPECT_EQ(nullptr, manager.NativeTypeForScriptingClass(nullptr));
    // Value types scripts hand over by class.
    const CommonScriptingClasses& common = manager.GetCommonClasses();
    EXPECT_EQ(Tavlo::Type::FindTypeByName("int"), manager.NativeTypeForScriptingClass(common.int32));
    EXPECT_EQ(Tavlo::Type::FindTypeByName("bool"), manager.NativeTypeForScriptingClass(common.boolean));
    EXPECT_EQ(Tavlo::Type::FindTypeByName("float"), manager.NativeTypeForScriptingClass(common.floatSingle));
    if (MonoClass* collision = manager.FindScriptingClassForClassName("Collision"))
    {
        EXPECT_EQ(Tavlo::Type::FindTypeByName("Collision"), manager.NativeTypeForScriptingClass(collision));
    }
    auto getUserData = RuntimeEntry<void* (*)(MonoClass*)>("mono_class_get_userdata");
    EXPECT_EQ(static_cast<const void*>(TypeOf<Transform>()), getUserData(transform));

    // Every native type maps to its own class, else to its nearest base's (never Object's from
    // below), and the reverse table is sorted by class and holds each class once.
    int throughBase = 0;
    dynamic_array<const Tavlo::Type*> types(kMemTempAlloc);
    TypeOf<Object>()->FindAllDerivedClasses(types);
    for (const Tavlo::Type* type : types)
    {
        MonoClass* expected = nullptr;
        for (const Tavlo::Type* walk = type; walk != nullptr && expected == nullptr; walk = walk->GetBaseClass())
        {
            if (walk == TypeOf<Object>() && walk != type)
                break;
            expected = manager.FindScriptingClassForClassName(walk->GetName());
            throughBase += expected != nullptr && walk != type;
        }
        EXPECT_EQ(expected, manager.ClassForNativeType(type)) << type->GetName();
    }
    EXPECT_GT(throughBase, 0);
    EXPECT_EQ(nullptr, manager.ClassForNativeType(Tavlo::Type::FindTypeByName("TagManager")));
    const auto& pairs = manager.GetScriptingClassToNativeType();
    ASSERT_FALSE(pairs.empty());
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LT(pairs[i - 1].first, pairs[i].first);

    EXPECT_EQ(nullptr, manager.FindScriptingClassForClassName("NoSuchEngineClass"));
    MonoObject* made = manager.CreateInstance(transform);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(transform, scripting_object_get_class(made));
    EXPECT_EQ(nullptr, manager.CreateInstance(nullptr));
}

// The look-up probes a table of its own beside the sorted pairs: it must answer every pair's type,
// also for classes whose slots collide, and null for every class outside the pairs.
TEST_F(ScriptingManagerTest, EveryClassOfTheReverseTableAnswersItsTypeAndNoOtherClassAnswers)
{
    const ScriptingManager& manager = GetScriptingManager();
    const auto& pairs = manager.GetScriptingClassToNativeType();
    ASSERT_GT(pairs.size(), 32u);
    for (const ScriptingManager::ClassTypePair& pair : pairs)
        EXPECT_EQ(pair.second, manager.NativeTypeForScriptingClass(pair.first)) << scripting_class_get_name(pair.first);

    const auto inPairs = [&](MonoClass* klass)
    {
        for (const ScriptingManager::ClassTypePair& pair : pairs)
            if (pair.first == klass)
                return true;
        return false;
    };
    // Every class of the engine and fixture images that the pairs do not hold.
    auto rows = RuntimeEntry<int (*)(MonoImage*, int)>("mono_image_get_table_rows");
    auto classAt = RuntimeEntry<MonoClass* (*)(MonoImage*, uint32_t)>("mono_class_get");
    const int kTypeDefinitions = 2;
    int outside = 0;
    for (MonoImage* image : {m_EngineImage, m_FixtureImage})
    {
        const int count = rows(image, kTypeDefinitions);
        for (int row = 1; row <= count; ++row)
        {
            MonoClass* klass = classAt(image, 0x02000000u | uint32_t(row));
            if (klass == nullptr || inPairs(klass))
                continue;
            ++outside;
            EXPECT_EQ(nullptr, manager.NativeTypeForScriptingClass(klass)) << scripting_class_get_name(klass);
        }
    }
    EXPECT_GT(outside, 32);
    // Addresses just beside the table's classes are no classes of it (the look-up goes by address).
    for (const ScriptingManager::ClassTypePair& pair : pairs)
    {
        for (ptrdiff_t offset : {-8, 8, 64})
        {
            MonoClass* near = reinterpret_cast<MonoClass*>(reinterpret_cast<char*>(pair.first) + offset);
            if (!inPairs(near))
            {
                EXPECT_EQ(nullptr, manager.NativeTypeForScriptingClass(near));
            }
        }
    }
}

TEST(ScriptingAssemblyNames, KindSuffixAndExtension)
{
    EXPECT_EQ("Assembly-CSharp.dll", GetAssemblyNameForCSharp());
    EXPECT_EQ("Assembly-CSharp-firstpass.dll", GetAssemblyNameForCSharpFirstPass());
    EXPECT_EQ("Assembly-Boo-editor.dll", GetAssemblyName("Boo", "-editor"));
}
} // namespace
