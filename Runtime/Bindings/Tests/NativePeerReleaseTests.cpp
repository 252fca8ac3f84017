// Script-made objects with a native peer, made and let go thousands of times in every way a script
// can let them go: the engine's allocated bytes come back to where they were after a warm-up. A
// constructor run again on a live object (reflection can do it) must not lose the native peer it
// replaces, and a release followed by the finalizer's must be harmless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/CullingGroup.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// How a script lets an object go.
enum class LetGo
{
    kRelease,            // the type's explicit release
    kFinalize,           // the collector's finalizer alone
    kReleaseAndFinalize, // a release, then the finalizer (a double release)
    kConstructAgain,     // the constructor run again on the live object, then the release
};

const char* NameOf(LetGo way)
{
    switch (way)
    {
    case LetGo::kRelease:
        return "release";
    case LetGo::kFinalize:
        return "finalize";
    case LetGo::kReleaseAndFinalize:
        return "release and finalize";
    case LetGo::kConstructAgain:
        return "construct again";
    }
    return "?";
}

// What a type's constructor is given.
enum class Arguments
{
    kNone,
    kCountAndStride, // the buffers' element count and size
    kBytes,          // a small byte array
};

struct PeerType
{
    const char* nameSpace;
    const char* name;
    Arguments arguments;
    const char* release; // the script's release; null where only the finalizer releases
};

const PeerType kPeerTypes[] = {
    {"TavloEngine", "ComputeBuffer", Arguments::kCountAndStride, "Release"},
    {"TavloEngine.Rendering", "CommandBuffer", Arguments::kNone, "Release"},
    {"TavloEngine", "MaterialPropertyBlock", Arguments::kNone, nullptr},
    {"TavloEngine", "TextGenerator", Arguments::kNone, "Dispose"},
    {"TavloEngine", "CullingGroup", Arguments::kNone, "Dispose"},
    {"TavloEngine", "AnimationCurve", Arguments::kNone, nullptr},
    {"TavloEngine", "Gradient", Arguments::kNone, nullptr},
    {"TavloEngine", "RectOffset", Arguments::kNone, nullptr},
    {"TavloEngine", "GUIStyle", Arguments::kNone, nullptr},
    {"TavloEngine.AI", "NavMeshPath", Arguments::kNone, nullptr},
    {"TavloEngine.Networking", "TavloWebRequest", Arguments::kNone, "Dispose"},
    {"TavloEngine.Networking", "DownloadHandlerBuffer", Arguments::kNone, "Dispose"},
    {"TavloEngine.Networking", "DownloadHandlerScript", Arguments::kNone, "Dispose"},
    {"TavloEngine.Networking", "UploadHandlerRaw", Arguments::kBytes, "Dispose"},
};

class NativePeerReleaseTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        SetGfxDevice(&m_Device);
        TavloWebRequestManager::Initialize();
    }
    void TearDown() override
    {
        TavloWebRequestManager::Cleanup();
        CullingGroupManager::ReleaseQueued();
        SetGfxDevice(nullptr);
    }

    std::string Invoke(MonoClass* klass, MonoObject* self, const char* method, std::vector<void*> arguments)
    {
        return CallClassMember(klass, self, method, std::move(arguments)).exception;
    }
    std::string Construct(const PeerType& type, MonoClass* klass, MonoObject* self)
    {
        int count = 16;
        int stride = 16;
        std::vector<void*> arguments;
        switch (type.arguments)
        {
        case Arguments::kNone:
            break;
        case Arguments::kCountAndStride:
            arguments = {&count, &stride};
            break;
        case Arguments::kBytes:
            arguments = {scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, 8)};
            break;
        }
        return Invoke(klass, self, ".ctor", arguments);
    }
    // One object made and let go; false (with a failure) where a call raised.
    bool Cycle(const PeerType& type, MonoClass* klass, LetGo way)
    {
        MonoObject* self = scripting_object_new(klass);
        bool ok = self != nullptr;
        EXPECT_TRUE(ok);
        if (!ok)
            return false;
        std::vector<std::string> raised;
        raised.push_back(Construct(type, klass, self));
        EXPECT_NE(nullptr, NativeValueOf<void>(self)) << "no native peer was made";
        if (way == LetGo::kConstructAgain)
            raised.push_back(Construct(type, klass, self));
        const bool release = way != LetGo::kFinalize && type.release != nullptr;
        if (release)
            raised.push_back(Invoke(klass, self, type.release, {}));
        if (!release || way == LetGo::kReleaseAndFinalize)
        {
            // Kept no longer than the cycle: its lines are not the engine's bytes. The culling
            // group's finalizer logs that the script did not dispose of it.
            LogCapture log;
            raised.push_back(Invoke(klass, self, "Finalize", {}));
        }
        // The finalizer of a group hands its release to the main thread.
        CullingGroupManager::ReleaseQueued();
        for (const std::string& exception : raised)
        {
            EXPECT_EQ("", exception);
            ok = ok && exception.empty();
        }
        return ok;
    }
    // A full collection with its finalizers, and what they hand to the main thread.
    void Collect()
    {
        LogCapture log;
        scripting_gc_collect(scripting_gc_maxgeneration());
        MonoClass* gc = scripting_class_from_name(scripting_get_corlib(), "System", "GC");
        ASSERT_NE(nullptr, gc);
        EXPECT_EQ("", Invoke(gc, nullptr, "WaitForPendingFinalizers", {}));
        CullingGroupManager::ReleaseQueued();
        // A web handler's finalizer leaves its unbind to the main thread.
        TavloWebRequestManager::UnbindQueued();
        // Blocks the finalizer thread frees go back with the frame's maintenance.
        GetMemoryManager().FrameMaintenance(false);
    }

    NullGfxDevice m_Device;
};

TEST_F(NativePeerReleaseTest, EveryWayAScriptLetsANativePeerGoGivesItsBytesBack)
{
    constexpr int kWarmUp = 64;
    constexpr int kCycles = 2000;
    for (const PeerType& type : kPeerTypes)
    {
        MonoClass* klass = scripting_class_from_name(m_EngineImage, type.nameSpace, type.name);
        ASSERT_NE(nullptr, klass) << type.name;
        for (LetGo way : {LetGo::kRelease, LetGo::kFinalize, LetGo::kReleaseAndFinalize, LetGo::kConstructAgain})
        {
            SCOPED_TRACE(std::string(type.name) + ", " + NameOf(way));
            bool ok = true;
            for (int i = 0; i < kWarmUp && ok; ++i)
                ok = Cycle(type, klass, way);
            const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
            for (int i = 0; i < kCycles && ok; ++i)
                ok = Cycle(type, klass, way);
            ASSERT_TRUE(ok);
            EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory());
        }
    }
}
// Objects a script makes and simply drops: the collector's finalizers give their bytes back. The
// collector scans native stacks conservatively, so a few may stay reachable: at least nineteen in
// twenty must go.
TEST_F(NativePeerReleaseTest, ObjectsAScriptDropsAreGivenBackByTheCollectorsFinalizers)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Under the sanitizers a round of text generators showed no bytes made at all; the exact release
    // of every way a script lets a peer go runs there (above), this count by the collector in dev.
    GTEST_SKIP() << "the collector's count runs in the dev build";
#endif
    constexpr int kObjects = 2000;
    for (const PeerType& type : kPeerTypes)
    {
        SCOPED_TRACE(type.name);
        MonoClass* klass = scripting_class_from_name(m_EngineImage, type.nameSpace, type.name);
        ASSERT_NE(nullptr, klass);
        const auto collect = [&] { Collect(); };
        const auto makeAndDrop = [&]
        {
            for (int i = 0; i < kObjects; ++i)
            {
                MonoObject* self = scripting_object_new(klass);
                ASSERT_NE(nullptr, self);
                ASSERT_EQ("", Construct(type, klass, self));
            }
        };
        // The first round grows the engine's own lists of live objects to their size.
        makeAndDrop();
        collect();
        const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
        makeAndDrop();
        const size_t made = GetMemoryManager().GetTotalAllocatedMemory();
        ASSERT_GT(made, before);
        collect();
        const size_t after = GetMemoryManager().GetTotalAllocatedMemory();
        EXPECT_LE(after, before + (made - before) / 20)
            << "made " << made - before << " bytes, " << ptrdiff_t(after - before) << " stayed";
    }
}
// Web handlers hold their wrappers weakly: a request they are attached to keeps the wrapper alive
// (the script reads the body through the request long after it dropped the handler) until the
// request is destroyed; a handler disposed while attached, disposed twice, or finalized after its
// request stays harmless, and then everything goes back.
TEST_F(NativePeerReleaseTest, AHandlerARequestHoldsLivesWithTheRequestAndGoesAfterIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the collector's count runs in the dev build";
#endif
    constexpr int kRequests = 300;
    MonoClass* requestClass = scripting_class_from_name(m_EngineImage, "TavloEngine.Networking", "TavloWebRequest");
    ASSERT_NE(nullptr, requestClass);
    const PeerType* handlers[] = {&kPeerTypes[std::size(kPeerTypes) - 3], &kPeerTypes[std::size(kPeerTypes) - 2],
                                  &kPeerTypes[std::size(kPeerTypes) - 1]};
    size_t made = 0;
    const auto round = [&](bool disposeHandlers)
    {
        std::vector<uint64_t> requests;
        for (int i = 0; i < kRequests; ++i)
        {
            MonoObject* request = scripting_object_new(requestClass);
            ASSERT_EQ("", Invoke(requestClass, request, ".ctor", {}));
            requests.push_back(scripting_gchandle_new(request));
            const PeerType& type = *handlers[i % 3];
            MonoClass* klass = scripting_class_from_name(m_EngineImage, type.nameSpace, type.name);
            MonoObject* handler = scripting_object_new(klass);
            ASSERT_EQ("", Construct(type, klass, handler));
            const bool upload = type.arguments == Arguments::kBytes;
            ASSERT_EQ("",
                      Invoke(requestClass, request, upload ? "set_uploadHandler" : "set_downloadHandler", {handler}));
        }
        made = GetMemoryManager().GetTotalAllocatedMemory();
        // No script reference is left on any handler: only the requests hold them.
        Collect();
        for (int i = 0; i < kRequests; ++i)
        {
            MonoObject* request = scripting_gchandle_get_target(requests[i]);
            const bool upload = handlers[i % 3]->arguments == Arguments::kBytes;
            const StaticCallResult got =
                CallClassMember(requestClass, request, upload ? "get_uploadHandler" : "get_downloadHandler");
            ASSERT_EQ("", got.exception) << "request " << i << ": its handler went with the script's reference";
            ASSERT_NE(nullptr, got.value);
            ASSERT_NE(nullptr, NativeValueOf<void>(got.value));
            if (disposeHandlers)
            {
                MonoClass* klass = scripting_object_get_class(got.value);
                EXPECT_EQ("", Invoke(klass, got.value, "Dispose", {}));
                EXPECT_EQ("", Invoke(klass, got.value, "Dispose", {}));
            }
        }
        for (uint64_t handle : requests)
        {
            if (disposeHandlers)
            {
                EXPECT_EQ("", Invoke(requestClass, scripting_gchandle_get_target(handle), "Dispose", {}));
            }
            scripting_gchandle_free(handle);
        }
        // The requests' finalizers let their handlers' wrappers go; the next collection takes those.
        Collect();
        Collect();
    };
    round(false);
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    for (const bool disposeHandlers : {false, true})
    {
        SCOPED_TRACE(disposeHandlers ? "handlers disposed while attached, twice" : "all dropped");
        round(disposeHandlers);
        const size_t after = GetMemoryManager().GetTotalAllocatedMemory();
        // A few may stay reachable from the native stacks the collector scans conservatively.
        ASSERT_GT(made, before);
        EXPECT_LE(after, before + (made - before) / 20)
            << "made " << made - before << " bytes, " << ptrdiff_t(after - before) << " stayed";
    }
}

// Engine objects a script makes and destroys: the live objects and the engine's bytes come back.
TEST_F(NativePeerReleaseTest, EngineObjectsAScriptMakesAndDestroysLeaveNothingBehind)
{
    struct Case
    {
        const char* name;
        std::vector<int> sides; // the constructor's whole-number arguments
    } const cases[] = {{"Mesh", {}}, {"Texture2D", {16, 16}}, {"RenderTexture", {16, 16, 16}}};
    constexpr int kWarmUp = 64;
    constexpr int kCycles = 1000;
    MonoClass* object = scripting_class_from_name(m_EngineImage, "TavloEngine", "Object");
    ASSERT_NE(nullptr, object);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine", c.name);
        ASSERT_NE(nullptr, klass);
        const auto cycle = [&]
        {
            MonoObject* self = scripting_object_new(klass);
            ASSERT_NE(nullptr, self);
            std::vector<int> sides = c.sides;
            std::vector<void*> arguments;
            for (int& side : sides)
                arguments.push_back(&side);
            ASSERT_EQ("", Invoke(klass, self, ".ctor", arguments));
            ASSERT_NE(nullptr, Scripting::GetCachedPtrFromScriptingWrapper(self));
            ASSERT_EQ("", Invoke(object, nullptr, "DestroyImmediate", {self}));
        };
        for (int i = 0; i < kWarmUp; ++i)
            cycle();
        GetMemoryManager().FrameMaintenance(false);
        const size_t objects = Object::GetLoadedObjectCount();
        const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
        for (int i = 0; i < kCycles && !HasFatalFailure(); ++i)
            cycle();
        GetMemoryManager().FrameMaintenance(false);
        EXPECT_EQ(objects, Object::GetLoadedObjectCount());
        EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory());
    }
}
} // namespace
