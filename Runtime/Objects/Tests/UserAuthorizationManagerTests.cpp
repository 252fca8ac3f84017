/*
 * Exercises UserAuthorizationManager against real game objects, with its dialog's create and
 * destroy calls routed through two recording functions. The fixture installs those functions
 * before each test and removes them afterwards, and they reach the running test's recorder through
 * one file-level pointer. Tests request a mode, then answer it or reset the manager, and check
 * completion, reference counts and granted bits. The dialog is created and removed inside
 * GetAuthorizationDialog, so tests call it again after a state change to let the dialog catch up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/UserAuthorizationManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Records the object-model calls the dialog makes; the game object it makes is a real one.
struct DialogRecorder
{
    std::vector<std::string> created; // name, then the component names, joined with '|'
    std::vector<int> destroyed;
    GameObject* last = nullptr;
};
// The recording functions are plain function pointers with no context argument, so they find the
// current recorder here. It is null outside a running test.
DialogRecorder* s_Recorder = nullptr;

GameObject* RecordCreate(const char* name, const char* const* components)
{
    std::string call = name;
    // The component list ends with a null pointer. An empty name with two components gives
    // "|Transform|UserAuthorizationDialog", so the leading bar shows that the name was empty.
    for (const char* const* component = components; *component != nullptr; ++component)
        call += std::string("|") + *component;
    s_Recorder->created.push_back(call);
    s_Recorder->last = MakeGameObject(name);
    return s_Recorder->last;
}

void RecordDestroy(Object* object, bool)
{
    // The ID must be read before the next call destroys the object.
    s_Recorder->destroyed.push_back(object->GetInstanceID());
    DestroyGameObject(static_cast<GameObject*>(object));
}

int s_Resumed = 0;
void CountResume(Object*, void*)
{
    ++s_Resumed;
}

class UserAuthorizationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Recorder = &m_Recorder;
        UserAuthorizationManager::SetDialogServices({&RecordCreate, &RecordDestroy});
        m_LiveBefore = AsyncOperation::GetLiveCount();
        s_Resumed = 0;
    }
    void TearDown() override
    {
        // Order matters: Reset ends any pending request, so the next call finds a dialog that is
        // no longer needed. Removing it runs RecordDestroy, which needs both the services and
        // s_Recorder still in place.
        m_Manager.Reset();
        m_Manager.GetAuthorizationDialog(); // removes a leftover dialog
        UserAuthorizationManager::SetDialogServices({nullptr, nullptr});
        s_Recorder = nullptr;
        // Compares with the count taken in SetUp, so each test must release every operation it was
        // handed before it ends.
        EXPECT_EQ(m_LiveBefore, AsyncOperation::GetLiveCount()) << "an operation was leaked";
    }

    UserAuthorizationManager m_Manager;
    DialogRecorder m_Recorder;
    int m_LiveBefore = 0;
};

TEST_F(UserAuthorizationTest, BothPermissionsAreGrantedFromTheStartSoRequestsAreDoneAtOnce)
{
    EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
    for (int modes : {1, 2, 3})
    {
        AsyncOperation* operation = m_Manager.RequestUserAuthorization(modes);
        ASSERT_NE(nullptr, operation);
        EXPECT_TRUE(operation->IsDone()) << modes;
        // An operation that is done at once still reports zero progress, so progress does not tell
        // whether it has finished.
        EXPECT_EQ(0.0F, operation->GetProgress());
        EXPECT_EQ(1, operation->GetRefCount());
        EXPECT_EQ(0, m_Manager.GetUserAuthorizationRequestMode());
        operation->Release();
    }
    EXPECT_EQ(nullptr, m_Manager.GetAuthorizationDialog());
    EXPECT_TRUE(m_Recorder.created.empty());
}

TEST_F(UserAuthorizationTest, ASecondRequestWhilePendingGetsTheErrorAndTheFirstStaysPending)
{
    // Bit 4 is not granted, so this request waits for the user.
    AsyncOperation* first = m_Manager.RequestUserAuthorization(4);
    ASSERT_NE(nullptr, first);
    GameObject* waiting = MakeGameObject("Waiting");
    first->SetCoroutineCallback(&CountResume, waiting, nullptr, nullptr);
    EXPECT_FALSE(first->IsDone());
    EXPECT_EQ(2, first->GetRefCount()) << "one reference for the script, one for the manager";
    EXPECT_EQ(4, m_Manager.GetUserAuthorizationRequestMode());

    LogCapture log;
    AsyncOperation* second = m_Manager.RequestUserAuthorization(2);
    EXPECT_TRUE(second->IsDone());
    // Stops the test here if nothing was logged, because the next line indexes the first entry.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    // Position 0 means the log text starts with this message; text may follow it.
    EXPECT_EQ(0u, log.Text().find("A RequestUserAuthorization is already pending.\n")) << log.Text();
    second->Release();
    EXPECT_FALSE(first->IsDone());

    m_Manager.ReplyToUserAuthorizationRequest(true, false);
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(1, s_Resumed);
    EXPECT_EQ(1, first->GetRefCount()) << "the manager let go of its reference";
    // 7 is 1 + 2, granted from the start, plus the 4 just granted: a reply adds to the earlier
    // grants.
    EXPECT_TRUE(m_Manager.HasUserAuthorization(7));
    EXPECT_EQ(0, m_Manager.GetUserAuthorizationRequestMode());

    // A later pending request does not turn the answered operation unfinished again.
    AsyncOperation* third = m_Manager.RequestUserAuthorization(8);
    EXPECT_FALSE(third->IsDone());
    EXPECT_TRUE(first->IsDone());
    m_Manager.ReplyToUserAuthorizationRequest(false, true);
    EXPECT_TRUE(third->IsDone());
    EXPECT_FALSE(m_Manager.HasUserAuthorization(8));
    first->Release();
    third->Release();
    DestroyGameObject(waiting);
}

TEST_F(UserAuthorizationTest, ResetGrantsBothAndLetsGoOfThePendingOperation)
{
    AsyncOperation* pending = m_Manager.RequestUserAuthorization(16);
    m_Manager.Reset();
    EXPECT_TRUE(pending->IsDone());
    // The one reference left is the test's own, released below.
    EXPECT_EQ(1, pending->GetRefCount());
    EXPECT_EQ(0, m_Manager.GetUserAuthorizationRequestMode());
    EXPECT_TRUE(m_Manager.HasUserAuthorization(3));
    pending->Release();
}

TEST_F(UserAuthorizationTest, TheDialogExistsWhileARequestIsPendingAndIsRemovedAfter)
{
    EXPECT_EQ(nullptr, m_Manager.GetAuthorizationDialog());
    EXPECT_TRUE(m_Recorder.created.empty());

    AsyncOperation* operation = m_Manager.RequestUserAuthorization(4);
    // No script class is registered in this program, so there is no script component to return.
    EXPECT_EQ(nullptr, m_Manager.GetAuthorizationDialog());
    ASSERT_EQ((std::vector<std::string>{"|Transform|UserAuthorizationDialog"}), m_Recorder.created);
    GameObject* dialog = m_Recorder.last;
    EXPECT_EQ(1, dialog->GetHideFlags());
    EXPECT_EQ(dialog->GetInstanceID(), m_Manager.GetDialogInstanceID());
    m_Manager.GetAuthorizationDialog();
    EXPECT_EQ(1u, m_Recorder.created.size()) << "made once per pending request";

    // Destroyed by someone else: made again at the next event.
    const int firstID = dialog->GetInstanceID();
    // Calls DestroyGameObject directly, bypassing RecordDestroy, which is why only secondID is
    // expected in the destroyed list later.
    DestroyGameObject(dialog);
    m_Manager.GetAuthorizationDialog();
    ASSERT_EQ(2u, m_Recorder.created.size());
    EXPECT_NE(firstID, m_Manager.GetDialogInstanceID());

    // Saved now because the manager's ID goes back to 0 once the dialog is removed.
    const int secondID = m_Manager.GetDialogInstanceID();
    m_Manager.ReplyToUserAuthorizationRequest(true, false);
    EXPECT_EQ(nullptr, m_Manager.GetAuthorizationDialog());
    EXPECT_EQ((std::vector<int>{secondID}), m_Recorder.destroyed);
    EXPECT_EQ(nullptr, Object::IDToPointer(secondID));
    EXPECT_EQ(0, m_Manager.GetDialogInstanceID());
    // With nothing pending and no dialog left, another call must not destroy anything a second
    // time.
    m_Manager.GetAuthorizationDialog();
    EXPECT_EQ(1u, m_Recorder.destroyed.size());
    operation->Release();
}

} // namespace
