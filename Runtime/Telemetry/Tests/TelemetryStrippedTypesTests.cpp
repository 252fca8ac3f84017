/*
 * Registers five telemetry classes as stripped types in a registry made for the test and checks
 * what can be looked up afterwards. The registration functions write to each class's own static
 * type record, which the whole process shares. The test therefore copies those records first,
 * points TypeManager's instance at its own manager while it registers, and then puts back the
 * pointer and at the end the records.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "Runtime/Objects/StrippedTypeRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Telemetry/Analytics/TavloAdsManager.h"
#include "Runtime/Telemetry/Analytics/TavloAnalyticsManager.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportManager.h"

namespace
{
// One row of the table: the arguments for a stripped registration, the function that performs it
// for this class, and the address of the static record it should fill.
struct StrippedTelemetryClass
{
    int id;
    const char* name;
    void (*registerStripped)(int persistentTypeID, const char* name, const char* classNamespace);
    Tavlo::Type* record;
};
// Derives the name text, the registration function and the record from one class name, so a row
// cannot mix two classes.
#define TELEMETRY_CLASS(klass, id)                                                                                     \
    {                                                                                                                  \
        id, #klass, &RegisterStrippedTypeInfo<klass>, &TypeInfoContainer<klass>::rtti                                  \
    }
const StrippedTelemetryClass kTelemetryClasses[] = {
    TELEMETRY_CLASS(TavloAdsManager, 292),       TELEMETRY_CLASS(CloudWebServicesManager, 301),
    TELEMETRY_CLASS(TavloAnalyticsManager, 303), TELEMETRY_CLASS(CrashReportManager, 304),
    TELEMETRY_CLASS(TavloConnectSettings, 310),
};

// A build without the telemetry managers' code still reads their stored type references: each
// stripped registration fills that class's own record in the global registry, found by ID only.
TEST(TelemetryStrippedTypes, EachManagerFillsItsOwnRecordFoundByIDOnly)
{
    // The records are the live ones this process registered: kept and put back afterwards.
    std::vector<Tavlo::Type> saved;
    // Copies whole records in table order; the last loop relies on that order to put each one back
    // in its place.
    for (const StrippedTelemetryClass& row : kTelemetryClasses)
        saved.push_back(*row.record);
    TypeManager* savedInstance = TypeManager::ms_Instance;
    // Declared outside the block so that it outlives the manager that works on it.
    auto types = std::make_unique<RTTI::RuntimeTypeArray>();
    {
        TypeManager manager(*types);
        // The registration functions take no manager argument, so this pointer decides which
        // registry they fill.
        TypeManager::ms_Instance = &manager;
        Tavlo::Type object = {};
        TypeRegistrationDesc desc = {};
        desc.init.className = "Object";
        desc.init.classNamespace = "";
        desc.init.persistentTypeID = 0;
        desc.type = &object;
        // Object, with ID 0, is the one ordinary type here, which gives the derivation and count
        // checks below something to compare with.
        manager.RegisterType(desc);
        for (const StrippedTelemetryClass& row : kTelemetryClasses)
            row.registerStripped(row.id, row.name, "");
        const bool numbered = manager.InitializeAllTypes();
        // Put back before the checks, and before the manager leaves its scope, so the pointer
        // never refers to a destroyed one.
        TypeManager::ms_Instance = savedInstance;
        EXPECT_TRUE(numbered);
        for (const StrippedTelemetryClass& row : kTelemetryClasses)
        {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(row.record, manager.ClassIDToTypeInfo(row.id));
            EXPECT_STREQ(row.name, row.record->GetName());
            EXPECT_STREQ("", row.record->GetNamespace());
            EXPECT_EQ(row.id, row.record->GetPersistentTypeID());
            EXPECT_TRUE(row.record->IsStripped());
            // A stripped record has no class behind it: its size is -1 and it has no base, so it
            // does not even count as derived from Object.
            EXPECT_EQ(-1, row.record->GetSize());
            EXPECT_EQ(nullptr, row.record->GetBaseClass());
            // The record does hold its name, but looking it up by that name finds nothing; only
            // the ID leads to it.
            EXPECT_EQ(nullptr, manager.ClassNameToTypeInfo(row.name));
            EXPECT_FALSE(manager.IsDerivedFromClassID(row.id, 0));
        }
        // Only Object is numbered: the stripped classes take no runtime index.
        EXPECT_EQ(1u, types->Count);
    }
    // Runs once the test's manager is gone, so the live records hold their former contents again
    // for the rest of the process.
    for (size_t i = 0; i < saved.size(); ++i)
        *kTelemetryClasses[i].record = saved[i];
}
} // namespace
