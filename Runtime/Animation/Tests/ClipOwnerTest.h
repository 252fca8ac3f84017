#pragma once
// A test with the engine up without graphics that owns the clips it makes: they are destroyed
// before the engine stops.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/RuntimeStartup.h"

class ClipOwnerTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        DestroyClips();
        RuntimeStartupTest::TearDown();
    }
    void DestroyClips()
    {
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        m_Clips.clear();
    }
    // An empty clip the test owns.
    AnimationClip* NewClip()
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clips.push_back(clip);
        return clip;
    }

    std::vector<AnimationClip*> m_Clips;
};
