#include "Runtime/Objects/UserAuthorizationManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"

UserAuthorizationManager gUserAuthorizationManager;

namespace
{
UserAuthorizationManager::DialogServices s_DialogServices = {nullptr, nullptr};
const int kHideInHierarchy = 1;
} // namespace

UserAuthorizationManager& GetUserAuthorizationManager()
{
    return gUserAuthorizationManager;
}

void UserAuthorizationManager::SetDialogServices(const DialogServices& services)
{
    s_DialogServices = services;
}

// Also done once the manager let go of it: an old handle must not turn unfinished again when a
// later request becomes pending.
bool UserAuthorizationManager::UserAuthorizationManagerOperation::IsDone()
{
    return m_Manager.m_PendingModes == 0 || m_Manager.m_PendingOperation != this;
}

UserAuthorizationManager::~UserAuthorizationManager()
{
    ReleasePendingOperation();
}

void UserAuthorizationManager::ReleasePendingOperation()
{
    UserAuthorizationManagerOperation* operation = m_PendingOperation;
    m_PendingOperation = nullptr;
    if (operation != nullptr)
        operation->Release();
}

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int modes)
{
    if (m_PendingOperation != nullptr)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return new UserAuthorizationManagerErrorOperation();
    }
    if (HasUserAuthorization(modes))
        return new UserAuthorizationManagerErrorOperation();
    UserAuthorizationManagerOperation* operation = new UserAuthorizationManagerOperation(*this);
    if (operation == nullptr)
        return nullptr;
    operation->Retain(); // one reference for the caller, one kept here until the reply
    m_PendingModes = modes;
    m_PendingOperation = operation;
    return operation;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool granted, bool /*remember*/)
{
    if (granted)
        m_AuthorizedModes |= m_PendingModes;
    m_PendingModes = 0;
    if (m_PendingOperation != nullptr)
    {
        m_PendingOperation->InvokeCoroutine();
        ReleasePendingOperation();
    }
}

Tavlo::Component* UserAuthorizationManager::GetAuthorizationDialog()
{
    Object* existing = m_DialogInstanceID != 0 ? Object::IDToPointer(m_DialogInstanceID) : nullptr;
    if (m_PendingModes == 0)
    {
        if (existing != nullptr && s_DialogServices.destroyObjectHighLevel != nullptr)
            s_DialogServices.destroyObjectHighLevel(existing, false);
        m_DialogInstanceID = 0;
        return nullptr;
    }
    GameObject* dialog =
        existing != nullptr && existing->Is<GameObject>() ? static_cast<GameObject*>(existing) : nullptr;
    if (dialog == nullptr)
    {
        m_DialogInstanceID = 0;
        if (s_DialogServices.createGameObject == nullptr)
            return nullptr;
        static const char* const kComponents[] = {"Transform", "UserAuthorizationDialog", nullptr};
        dialog = s_DialogServices.createGameObject("", kComponents);
        if (dialog == nullptr)
            return nullptr;
        dialog->SetHideFlags(kHideInHierarchy);
        m_DialogInstanceID = dialog->GetInstanceID();
    }
    const Tavlo::Type* script = Tavlo::Type::FindTypeByName("MonoBehaviour");
    return script != nullptr ? dialog->QueryComponentByType(script) : nullptr;
}

void UserAuthorizationManager::Reset()
{
    m_AuthorizedModes = kUserAuthorizationWebCam | kUserAuthorizationMicrophone;
    m_PendingModes = 0;
    ReleasePendingOperation();
}
