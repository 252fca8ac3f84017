/*
 * Checks that the global list of light probe groups follows enabling, deactivation and
 * destruction, with a group that rejoins going to the end. The fixture creates named game objects,
 * remembers their instance IDs for cleanup, and reads the list back as one string of names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class LightProbeGroupTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        // Latest first, looked up by ID because a test may already have destroyed an object: its
        // ID then yields null and is skipped, where a stored pointer would dangle.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* go = Object::IDToPointer(*it))
                DestroyObjectHighLevel(static_cast<GameObject*>(go));
        EXPECT_TRUE(GetLightProbeGroups().empty()) << "destroyed groups leave the list";
        RuntimeStartupTest::TearDown();
    }
    LightProbeGroup& MakeGroup(const char* name)
    {
        GameObject& go = CreateGameObject(name, "Transform", "LightProbeGroup", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        return *go.QueryComponent<LightProbeGroup>();
    }
    static std::string Order()
    {
        std::string names;
        // Names are joined without a separator, so one-letter names keep the result unambiguous.
        GetLightProbeGroups().Walk([&](LightProbeGroup* group) { names += group->GetGameObject().GetName(); });
        return names;
    }
    std::vector<int> m_GameObjects;
};
} // namespace

TEST_F(LightProbeGroupTest, EnabledGroupsAreListedInTheOrderTheyWereEnabled)
{
    LightProbeGroup& a = MakeGroup("A");
    MakeGroup("B");
    LightProbeGroup& c = MakeGroup("C");
    EXPECT_EQ("ABC", Order());
    a.SetEnabled(false);
    EXPECT_EQ("BC", Order());
    a.SetEnabled(true);
    EXPECT_EQ("BCA", Order()) << "re-enabling moves a group to the end";
    c.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ("BA", Order()) << "an inactive game object's group leaves";
    // Activation alone brings C back, behind A, so position follows joining, not creation.
    c.GetGameObject().Activate();
    EXPECT_EQ("BAC", Order());
    DestroyObjectHighLevel(&a.GetGameObject());
    EXPECT_EQ("BC", Order()) << "a group destroyed while enabled leaves";
}
