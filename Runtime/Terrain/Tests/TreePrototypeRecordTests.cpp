// Tree prototypes to and from their managed records on the real runtime: the record's fields are
// read and written where the managed class lays them out, and a prefab survives the round trip as
// the same object.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace
{
class TreePrototypeRecordTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Class = EngineClass("TreePrototype");
        ASSERT_NE(nullptr, m_Class);
        MonoClassField* prefab = scripting_class_get_field_from_name(m_Class, "m_Prefab");
        MonoClassField* bend = scripting_class_get_field_from_name(m_Class, "m_BendFactor");
        ASSERT_NE(nullptr, prefab);
        ASSERT_NE(nullptr, bend);
        m_PrefabOffset = scripting_field_get_offset(prefab);
        m_BendOffset = scripting_field_get_offset(bend);
    }
    // A record made as a script makes one: its constructor gives the bend factor 1.
    MonoObject* NewRecord() const
    {
        MonoObject* exception = nullptr;
        MonoObject* record = scripting_object_new_and_invoke_default_constructor(m_Class, &exception);
        EXPECT_EQ(nullptr, exception);
        return record;
    }
    // The managed fields as the runtime lays them out, not as the conversions assume.
    MonoObject* PrefabOf(MonoObject* record) const
    {
        MonoObject* value = nullptr;
        std::memcpy(&value, reinterpret_cast<const char*>(record) + m_PrefabOffset, sizeof(value));
        return value;
    }
    float BendOf(MonoObject* record) const
    {
        float value = 0;
        std::memcpy(&value, reinterpret_cast<const char*>(record) + m_BendOffset, sizeof(value));
        return value;
    }
    void SetFields(MonoObject* record, MonoObject* prefab, float bend) const
    {
        scripting_gc_wbarrier_generic_store(
            reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(record) + m_PrefabOffset), prefab);
        std::memcpy(reinterpret_cast<char*>(record) + m_BendOffset, &bend, sizeof(bend));
    }

    MonoClass* m_Class = nullptr;
    int32_t m_PrefabOffset = 0;
    int32_t m_BendOffset = 0;
};

TEST_F(TreePrototypeRecordTest, APrototypeGoesToItsRecordAndBackAsTheSamePrefabAndBendFactor)
{
    GameObject& prefab = CreateGameObject("Pine", "Transform", nullptr);
    TreePrototype stored;
    stored.prefab = &prefab;
    stored.bendFactor = 0.375F;

    MonoObject* record = NewRecord();
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(1.0F, BendOf(record));
    TreePrototypeToMono(stored, record);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&prefab), PrefabOf(record));
    EXPECT_EQ(0.375F, BendOf(record));

    TreePrototype back;
    back.bendFactor = -1;
    TreePrototypeToCpp(record, back);
    EXPECT_EQ(prefab.GetInstanceID(), back.prefab.GetInstanceID());
    EXPECT_EQ(0.375F, back.bendFactor);
    DestroyObjectHighLevel(&prefab);
}

// Prototypes whose prefab is missing, and records whose reference is null or whose object is gone:
// each side holds none, and the bend factor still crosses.
TEST_F(TreePrototypeRecordTest, AMissingPrefabOrADeadWrapperCrossesAsNone)
{
    TreePrototype missing;
    missing.prefab.SetInstanceID(987654); // names nothing
    missing.bendFactor = 0.5F;
    MonoObject* record = NewRecord();
    ASSERT_NE(nullptr, record);
    GameObject& other = CreateGameObject("Stale", "Transform", nullptr);
    SetFields(record, Scripting::ScriptingWrapperFor(&other), 2.0F);
    TreePrototypeToMono(missing, record);
    EXPECT_EQ(nullptr, PrefabOf(record)); // the earlier reference is overwritten, not kept
    EXPECT_EQ(0.5F, BendOf(record));

    const struct
    {
        const char* name;
        bool nullReference;
    } cases[] = {{"null reference", true}, {"destroyed game object", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoObject* wrapper = nullptr;
        if (!c.nullReference)
        {
            GameObject& doomed = CreateGameObject("Doomed", "Transform", nullptr);
            wrapper = Scripting::ScriptingWrapperFor(&doomed);
            ASSERT_NE(nullptr, wrapper);
            DestroyObjectHighLevel(&doomed);
        }
        SetFields(record, wrapper, 0.25F);
        TreePrototype back;
        back.prefab = &other;
        TreePrototypeToCpp(record, back);
        EXPECT_EQ(0, back.prefab.GetInstanceID());
        EXPECT_EQ(0.25F, back.bendFactor);
    }
    DestroyObjectHighLevel(&other);
}
} // namespace
