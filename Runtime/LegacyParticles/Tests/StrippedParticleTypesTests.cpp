// A build that leaves the legacy particle module out still meets its six classes in scene files: each
// has a stripped registration that gives its persistent ID the class's own record, by ID only.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/StrippedTypeRegistration.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
struct StrippedParticleRow
{
    int id;
    const char* name;
    void (*registerStripped)(int persistentTypeID, const char* name, const char* classNamespace);
    Tavlo::Type* record;
};
#define STRIPPED_PARTICLE(klass, id)                                                                                   \
    {                                                                                                                  \
        id, #klass, &RegisterStrippedTypeInfo<klass>, &TypeInfoContainer<klass>::rtti                                  \
    }
// In the module's registration order.
const StrippedParticleRow kStrippedParticleClasses[] = {
    STRIPPED_PARTICLE(ParticleAnimator, 12),    STRIPPED_PARTICLE(EllipsoidParticleEmitter, 15),
    STRIPPED_PARTICLE(ParticleRenderer, 26),    STRIPPED_PARTICLE(WorldParticleCollider, 76),
    STRIPPED_PARTICLE(MeshParticleEmitter, 87), STRIPPED_PARTICLE(ParticleEmitter, 88),
};
#undef STRIPPED_PARTICLE

TEST(StrippedParticleTypes, EachClassIsRegisteredStrippedOnItsOwnRecordAndFoundByIDOnly)
{
    // The engine registered the module's classes normally: the table's IDs are theirs.
    for (const StrippedParticleRow& row : kStrippedParticleClasses)
    {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.record->IsStripped());
        ASSERT_EQ(row.id, row.record->GetPersistentTypeID());
        ASSERT_STREQ(row.name, row.record->GetName());
    }
    // The stripped registrations fill the real records through the global registry: a registry of
    // their own stands in for it, and the records are put back for the tests that share the process.
    std::vector<Tavlo::Type> saved;
    for (const StrippedParticleRow& row : kStrippedParticleClasses)
        saved.push_back(*row.record);
    RTTI::RuntimeTypeArray types;
    TypeManager* const engineRegistry = TypeManager::ms_Instance;
    {
        TypeManager stripped(types);
        TypeManager::ms_Instance = &stripped;
        for (const StrippedParticleRow& row : kStrippedParticleClasses)
            row.registerStripped(row.id, row.name, "");
        const bool numbered = stripped.InitializeAllTypes();
        struct Seen
        {
            const RTTI* byID;
            const RTTI* byName;
            bool isStripped;
            int size;
            const RTTI* base;
            std::string name;
        };
        std::vector<Seen> seen;
        for (const StrippedParticleRow& row : kStrippedParticleClasses)
            seen.push_back({stripped.ClassIDToTypeInfo(row.id), stripped.ClassNameToTypeInfo(row.name, false),
                            row.record->IsStripped(), row.record->GetSize(), row.record->GetBaseClass(),
                            row.record->GetName() != nullptr ? row.record->GetName() : ""});
        TypeManager::ms_Instance = engineRegistry;
        for (size_t i = 0; i < saved.size(); ++i)
            *kStrippedParticleClasses[i].record = saved[i];
        EXPECT_TRUE(numbered);
        EXPECT_EQ(0u, types.Count);
        for (size_t i = 0; i < seen.size(); ++i)
        {
            const StrippedParticleRow& row = kStrippedParticleClasses[i];
            SCOPED_TRACE(row.name);
            EXPECT_EQ(row.record, seen[i].byID);
            EXPECT_EQ(nullptr, seen[i].byName);
            EXPECT_TRUE(seen[i].isStripped);
            EXPECT_EQ(-1, seen[i].size);
            EXPECT_EQ(nullptr, seen[i].base);
            EXPECT_EQ(row.name, seen[i].name);
        }
    }
    // The engine's records are whole again.
    for (const StrippedParticleRow& row : kStrippedParticleClasses)
    {
        EXPECT_FALSE(row.record->IsStripped());
        EXPECT_EQ(row.record, TypeManager::Get().ClassIDToTypeInfo(row.id));
    }
}
} // namespace
