#pragma once
// Motion (persistent class 207): the abstract base of animation clips and blend trees, as far as
// the engine asks its motions about their timing and kind. Its users (controllers, animators,
// playables) link into its user list and hear when it changes or goes away.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

class Motion : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Motion, NamedObject)
public:
    Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this, label) {}

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
    // Links this motion's users into dependencies.
    virtual void AddSelfToDependencies(UserList& dependencies) { dependencies.AddUser(m_UserList); }

    void NotifyObjectUsers(const MessageIdentifier& message) { m_UserList.SendMessage(message); }
    void AddObjectUser(UserList& user) { m_UserList.AddUser(user); }
    void MainThreadCleanup() override
    {
        m_UserList.Clear();
        Super::MainThreadCleanup();
    }

protected:
    UserList m_UserList;
};
