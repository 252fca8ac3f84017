/*
 * Gives each worker test a fresh SubstanceSystem and a quick way to a material that can generate
 * at once. Objects, packages and packed data made through the helpers are recorded in the fixture
 * and released when the test ends. PackedMaterial builds the kit data in the context of m_System
 * and copies the result into the material, so a test has just to count a request, queue it and
 * drive the system with Update and WaitFinished. TearDown ends the system before it lets go of
 * what the system worked on.
 */
#pragma once
// The worker tests' fixture: the procedural system with its worker thread, over materials and
// textures of the object table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SubstancePackageWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class SubstanceWorkerTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void SetUp() override { m_System = std::make_unique<SubstanceSystem>(); }
    void TearDown() override
    {
        // The system must end first: its worker and its queues may still refer to the materials,
        // textures and handles released below.
        m_System.reset();
        m_Packed.clear();
        // Entries that Destroy has set to null were deleted during the test and are passed over.
        for (Object* object : m_Objects)
            if (object)
                DestroySingleObject(object);
        for (SubstanceArchiveData* package : m_Packages)
            package->Release();
    }

    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    void Destroy(Object* object)
    {
        // The slot is set to null, not erased, so that TearDown does not delete the object a
        // second time.
        std::replace(m_Objects.begin(), m_Objects.end(), object, static_cast<Object*>(nullptr));
        DestroySingleObject(object);
    }
    // A material of the checker package with one texture, packed into a kit handle of its own.
    ProceduralMaterial* PackedMaterial(ProceduralTexture*& texture)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        texture = Make<ProceduralTexture>();
        SubstanceArchiveData* package = TAVLO_NEW(SubstanceArchiveData, kMemSubstance)();
        package->m_PackageData = SubstancePackageBytes(MakeCheckerSubstancePackage(3, 2));
        m_Packages.push_back(package);
        auto data = std::make_unique<ProceduralMaterialData>();
        data->m_MaterialInstanceID = material->GetInstanceID();
        data->SetPackage(package);
        data->m_PrototypeName = "checker";
        for (int i = 0; i < 2; ++i)
        {
            SubstanceInput input;
            input.name = i == 0 ? "$outputsize" : "colour";
            input.internalIndex = i;
            // The size is a power of two: 3 gives textures of 2^3 = 8 pixels a side.
            input.value = i == 0 ? Vector4f(3, 3, 0, 0) : Vector4f(1, 1, 1, 1);
            input.alteredTexturesUID = {20}; // the one output
            data->m_Inputs.push_back(input);
        }
        ProceduralTextureData textureData;
        textureData.texture = texture;
        // The output's uid 20 stands in both halves of the 64-bit value.
        textureData.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
        data->m_Textures.push_back(textureData);
        // The batch only borrows the data; ownership stays with the unique_ptr, which moves into
        // m_Packed below.
        std::vector<ProceduralMaterialData*> batch = {data.get()};
        ProceduralMaterial::PackSubstances(batch, m_System->GetContext());
        // An EXPECT, since a gtest ASSERT cannot return from a function that has a result.
        EXPECT_NE(nullptr, data->GetSubstanceData()) << m_Log.Text();
        // Copied after the packing, so the material gets the records as PackSubstances left them.
        material->GetInputs() = data->m_Inputs;
        material->GetTextures() = data->m_Textures;
        material->SetSubstanceData(data->GetSubstanceData());
        m_Packed.push_back(std::move(data));
        return material;
    }

    std::unique_ptr<SubstanceSystem> m_System;
    std::vector<Object*> m_Objects;
    std::vector<SubstanceArchiveData*> m_Packages;
    std::vector<std::unique_ptr<ProceduralMaterialData>> m_Packed;
};
} // namespace
