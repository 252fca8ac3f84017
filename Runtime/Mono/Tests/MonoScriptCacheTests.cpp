#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Tests/Support/LogCapture.h"

// The method table of a script class: which of its methods the engine will call, and the errors
// logged once for the methods it will not.

namespace
{
class MonoScriptCacheTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
        MessageHandler::Get().ResolveCallbacks();
    }
    static int MessageSlot(const char* name) { return kMethodCount + MessageHandler::Get().MessageNameToID(name); }
    static bool Filled(const MonoScriptCache& cache, int slot) { return cache.GetMethod(slot).method != nullptr; }
};

TEST_F(MonoScriptCacheTest, TheTableHoldsTheMethodsTheEngineCanCallAndLogsTheOthers)
{
    ASSERT_GT(MessageHandler::Get().GetMessageCount(), 0u);
    LogCapture log;
    MonoScriptCache* cache = CreateMonoScriptCache(FixtureClass("MethodTableScript"), 0);
    ASSERT_EQ(0, cache->scriptType);
    EXPECT_EQ(kMethodCount + MessageHandler::Get().GetMessageCount(), cache->methods.size());
    const struct
    {
        int slot;
        bool filled;
    } slots[] = {
        {kUpdate, true},       // inherited from the base
        {kFixedUpdate, false}, // static
        {kLateUpdate, false},  // a coroutine
        {kAwake, false},       // takes a parameter
        {kStart, false},       // the coroutine form goes to its own slot, silently
        {kCoroutineStart, true},
        {kAddToManager, true},
        {kRemoveFromManager, false},
        {kSerializeNetView, true},
        {kNetworkInstantiate, false},
        {MessageSlot("OnCollisionEnter"), true}, // the core library's Object takes anything
        {MessageSlot("OnParticleCollision"), false},
        {MessageSlot("OnTriggerExit"), false},
        {MessageSlot("OnApplicationQuit"), false},
        {MessageSlot("OnLevelWasLoaded"), true},
    };
    for (const auto& s : slots)
        EXPECT_EQ(s.filled, Filled(*cache, s.slot)) << "slot " << s.slot;
    EXPECT_EQ(std::string("Start"), scripting_method_get_name(cache->GetMethod(kCoroutineStart)));
    EXPECT_EQ(std::string("UpdateInBase"),
              scripting_class_get_name(scripting_method_get_class(cache->GetMethod(kUpdate))));

    const std::string text = log.Text();
    const char* expected[] = {
        "Script error (MethodTableScript): LateUpdate() can not be a coroutine.",
        "Script error (MethodTableScript): Awake() can not take parameters.",
        "Script error(MethodTableScript): OnNetworkInstantiate.\nThe function parameters have to be of type: "
        "NetworkMessageInfo.\nThe function will be ignored.",
        "Script error: OnParticleCollision\nThis message parameter has to be of type: GameObject\nThe message will be "
        "ignored.",
        "Script error: OnTriggerExit\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
        "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored.",
        "OnLevelWasLoaded was found on MethodTableScript\nThis message has been deprecated and will be removed in a "
        "later version of Tavlo.\nAdd a delegate to SceneManager.sceneLoaded instead to get notifications after "
        "scene loading has completed",
    };
    for (const char* message : expected)
        EXPECT_NE(std::string::npos, text.find(message)) << message << "\n---\n" << text;
    EXPECT_EQ(std::string::npos, text.find("Start()")) << text;
    cache->Release();
}

TEST_F(MonoScriptCacheTest, APlainStartFillsBothStartSlotsAndUnrelatedClassesGetNoTable)
{
    MonoScriptCache* plain = CreateMonoScriptCache(FixtureClass("PlainStart"), 0);
    EXPECT_TRUE(Filled(*plain, kStart));
    EXPECT_TRUE(Filled(*plain, kCoroutineStart));
    plain->Release();
    const char* untabled[] = {"PlainBase", "AbstractScript"};
    for (const char* name : untabled)
    {
        MonoClass* klass = scripting_class_from_name(m_FixtureImage, "", name);
        if (klass == nullptr)
            klass = scripting_class_from_name(m_FixtureImage, "Game", name);
        ASSERT_NE(nullptr, klass) << name;
        MonoScriptCache* cache = CreateMonoScriptCache(klass, 0);
        EXPECT_LT(cache->scriptType, 0) << name;
        EXPECT_TRUE(cache->methods.empty()) << name;
        cache->Release();
    }
}
} // namespace
