#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"

namespace
{
std::vector<std::string> Names(const AllowNameConversions::NameSet* set)
{
    std::vector<std::string> names;
    if (set != nullptr)
        names.assign(set->begin(), set->end());
    return names;
}

// The derived-class lookups need the classes registered and numbered once per process.
void EnsureClassesNumbered()
{
    TypeManager& manager = TypeManager::Get();
    if (TypeOf<Object>()->GetRuntimeTypeIndex() != RTTI::DefaultTypeIndex)
        return;
    RegisterAllClasses();
    ASSERT_TRUE(manager.InitializeAllTypes());
}
} // namespace

TEST(TransferNameConversions, GlobalTableKnowsTheEngineRenamesByTextAndType)
{
    const AllowNameConversions* global = GetGlobalAllowNameConversions();
    ASSERT_NE(nullptr, global);
    const std::string type = "PhysicsManager", current = "m_BounceThreshold";
    EXPECT_EQ(std::vector<std::string>{"m_BounceTreshold"},
              Names(GetAllowNameConversions(global, type.c_str(), current.c_str())));
    EXPECT_EQ((std::vector<std::string>{"m_SolverVelocityIterationCount", "m_SolverVelocityIterations"}),
              Names(GetAllowNameConversions(global, "PhysicsManager", "m_DefaultSolverVelocityIterations")));
    EXPECT_EQ(std::vector<std::string>{"is ortho graphic"},
              Names(GetAllowNameConversions(global, "Camera", "orthographic")));
    EXPECT_EQ(std::vector<std::string>{"width"}, Names(GetAllowNameConversions(global, "CharacterInfo", "advance")));
    // The same current name under another type has no former names.
    EXPECT_EQ(nullptr, GetAllowNameConversions(global, "Camera", "m_BounceThreshold"));
    EXPECT_EQ(nullptr, GetAllowNameConversions(global, "MeshFilter", "m_LodMesh"));
    EXPECT_EQ(nullptr, GetAllowNameConversions(nullptr, "PhysicsManager", "m_BounceThreshold"));
}

TEST(TransferNameConversions, OwningTableKeepsCopiesAndRegistersEachNameOnce)
{
    AllowNameConversions* table = CreateAllowNameConversions();
    std::string type = "MyScript", former = "oldSpeed", current = "speed";
    RegisterAllowNameConversion(*table, type.c_str(), former.c_str(), current.c_str());
    const std::string formerAgain = "oldSpeed";
    RegisterAllowNameConversion(*table, type.c_str(), formerAgain.c_str(), current.c_str());
    RegisterAllowNameConversion(*table, "MyScript", "velocity", "speed");
    // The caller's buffers change; the table holds its own copies.
    type.assign(type.size(), 'x');
    former.assign(former.size(), 'x');
    current.assign(current.size(), 'x');

    EXPECT_EQ((std::vector<std::string>{"oldSpeed", "velocity"}),
              Names(GetAllowNameConversions(table, "MyScript", "speed")));
    EXPECT_EQ(nullptr, GetAllowNameConversions(GetGlobalAllowNameConversions(), "MyScript", "speed"));
    DestroyAllowNameConversions(table);
    DestroyAllowNameConversions(nullptr);
}

TEST(TransferNameConversions, DerivedTypesRenameReachesEachNonAbstractClassOnly)
{
    EnsureClassesNumbered();
    RegisterAllowNameConversionInDerivedTypes("Component", "m_OldEnabled", "m_TestEnabled");
    const AllowNameConversions* global = GetGlobalAllowNameConversions();

    dynamic_array<int> derived(kMemTempAlloc);
    Object::FindAllDerivedClasses(Object::StringToClassID("Component"), derived, false);
    ASSERT_GT(derived.size(), 2u);
    for (const int classID : derived)
    {
        const char* name = Object::ClassIDToString(classID);
        const bool isAbstract = Object::ClassIDToRTTI(classID)->isAbstract;
        EXPECT_EQ(isAbstract ? std::vector<std::string>() : std::vector<std::string>{"m_OldEnabled"},
                  Names(GetAllowNameConversions(global, name, "m_TestEnabled")))
            << name;
    }
    EXPECT_EQ(std::vector<std::string>{"m_OldEnabled"},
              Names(GetAllowNameConversions(global, "Transform", "m_TestEnabled")));
    EXPECT_EQ(nullptr, GetAllowNameConversions(global, "Behaviour", "m_TestEnabled"));
    EXPECT_EQ(nullptr, GetAllowNameConversions(global, "GameObject", "m_TestEnabled"));

    RegisterAllowNameConversionInDerivedTypes("NoSuchClass", "m_A", "m_B");
    EXPECT_EQ(nullptr, GetAllowNameConversions(global, "NoSuchClass", "m_B"));
}
