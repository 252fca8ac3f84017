// The listener moves the kit's listener every frame or in the fixed step: automatic becomes fixed
// under a rigid body (on the object or an ancestor) and dynamic elsewhere; its velocity is the
// step's displacement over the step's time; of two listeners the one enabled last is heard.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class AudioListenerModeTest : public AudioRuntimeTest
{
protected:
    GameObject& Made(GameObject& object)
    {
        m_Objects.push_back(object.GetInstanceID());
        return object;
    }
    FMOD_VECTOR Heard() const
    {
        FMOD_VECTOR position = {}, velocity = {};
        m_Audio->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, nullptr, nullptr);
        return position;
    }
};
} // namespace

TEST_F(AudioListenerModeTest, UnderARigidBodyTheListenerMovesInTheFixedStep)
{
    GameObject& body = Made(CreateGameObject("Body", "Transform", "Rigidbody", nullptr));
    GameObject& ear = Made(CreateGameObject("Ear", "Transform", "AudioListener", nullptr));
    ear.QueryComponent<Transform>()->SetParent(body.QueryComponent<Transform>());
    AudioListener& listener = *ear.QueryComponent<AudioListener>();
    EXPECT_EQ(0, listener.m_VelocityUpdateMode);
    body.QueryComponent<Transform>()->SetPosition(Vector3f(3, 0, 0));
    m_Audio->Update();
    EXPECT_EQ(1, listener.m_VelocityUpdateMode) << "resolved for good at the first update";
    EXPECT_EQ(0.0f, Heard().x) << "not moved by the frame's update";
    m_Audio->FixedUpdate();
    EXPECT_EQ(3.0f, Heard().x);

    GameObject& free = Made(CreateGameObject("Free", "Transform", "AudioListener", nullptr));
    AudioListener& other = *free.QueryComponent<AudioListener>();
    free.QueryComponent<Transform>()->SetPosition(Vector3f(-2, 0, 0));
    m_Audio->FixedUpdate();
    EXPECT_EQ(2, other.m_VelocityUpdateMode) << "resolved in the fixed step as well";
    EXPECT_EQ(3.0f, Heard().x) << "a dynamic listener is not moved by the fixed step";
    m_Audio->Update();
    EXPECT_EQ(-2.0f, Heard().x) << "the frame's listener, enabled last, is heard";
    EXPECT_EQ(&other, m_Audio->GetAudioListener());
    // A jump between two updates is a velocity of the displacement over the step in progress.
    free.QueryComponent<Transform>()->SetPosition(Vector3f(-2, 5, 0));
    m_Audio->Update();
    const TimeManager* time = GetTimeManagerPtr();
    const float inverse = time != nullptr ? TimeManager::CalcInvDeltaTime(time->GetDeltaTime()) : 1.0f;
    EXPECT_FLOAT_EQ(5 * inverse, other.GetVelocity().y);
    EXPECT_EQ(0.0f, other.GetVelocity().x);
}
