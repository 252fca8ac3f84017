// The fixture's steps live apart from the manager: benchmarks link the manager without the test
// framework.
#include "Tests/Support/AudioTestManager.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/PlayerStartup.h"

void AudioRuntimeTest::SetUp()
{
    RuntimeStartupTest::SetUp();
    ASSERT_TRUE(InitializeEngineNoGraphics());
    MessageHandler::Get().ResolveCallbacks();
    ASSERT_TRUE(m_Manager.Start());
    m_Audio = m_Manager.Get();
}

void AudioRuntimeTest::TearDown()
{
    AudioTestManager::DestroyLatestFirst(m_Objects);
    for (Object* asset : m_Assets)
        DestroySingleObject(asset);
    m_Manager.Stop();
    RuntimeStartupTest::TearDown();
}
