/*
 * Holds the player's pause state and carries pause, focus and quit changes to the engine's
 * services and to the game's objects. SetPlayerPause adjusts audio, time and cursor or input
 * first, then stores the state, and only then tells the game and the VR device. Switching
 * runInBackground on resumes through that same path. Quitting first asks the game by message and
 * starts tearing down only once the quit stands.
 */
#include "Runtime/Player/PlayerPause.h"

#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
PlayerPause s_PlayerPause = kPlayerRunning;

// The value is tagged with the parameter type the message itself declares, so this is meant for
// messages that take a bool.
void SendBoolToEveryone(const MessageIdentifier& message, bool value)
{
    MessageData data;
    data.SetData(value, message.parameterType);
    SendMessageToEveryone(message, data);
}

// Without a VR device the answer is false, and the player's own setting decides.
bool VRDeviceOverridesPause()
{
    const IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->GetOverrideApplicationPause();
}
} // namespace

PlayerPause GetPlayerPause()
{
    return s_PlayerPause;
}

void SetPlayerPauseDirect(PlayerPause state)
{
    s_PlayerPause = state;
}

void SetPlayerPause(PlayerPause state, bool sendEvents)
{
    // Running may go straight to paused, but paused cannot fall back to pausing; through this
    // function it leaves only by running.
    if (state == s_PlayerPause || (state == kPlayerPausing && s_PlayerPause == kPlayerPaused) ||
        GetBuildSettingsPtr() == nullptr)
        return;
    // The veto is asked before anything is touched, so a refused change leaves audio, time and
    // input as they were.
    IVRDevice* device = GetIVRDevice();
    if (device != nullptr && !device->CanSetPlayerPauseValue(int(state)))
        return;
    // Audio stops one step earlier than time. Running to pausing gives audio true and time false,
    // because frames still run; the step to paused then gives true for both.
    if (IAudio* audio = GetIAudio())
        audio->SetApplicationPause(state != kPlayerRunning);
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause(state == kPlayerPaused);
    if (state == kPlayerPaused)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetAllowCursorLock(false);
        }
    }
    else if (state == kPlayerRunning)
    {
        // Keys held across the pause would otherwise stay down.
        PlatformResetInputAfterPause();
    }
    // Stored before the handlers run, so GetPlayerPause gives them the new state, and a handler
    // that asks for the same state again returns at the first test.
    SetPlayerPauseDirect(state);
    // Neither the game nor the VR device hears of pausing; they are told when paused or running
    // follows.
    if (state == kPlayerPausing)
        return;
    const bool paused = state == kPlayerPaused;
    if (sendEvents)
    {
        GlobalCallbacks::Get().playerPauseChanged.Invoke(paused);
        SendBoolToEveryone(MessageIdentifier::kPlayerPause, paused);
    }
    if (device != nullptr)
        device->SetPause(paused);
}

// Does not touch the pause state; a caller that wants lost focus to pause the game calls
// SetPlayerPause as well.
void SetPlayerFocus(bool focused)
{
    if (GetBuildSettingsPtr() == nullptr)
        return;
    // Keys held while the focus leaves would otherwise stay down.
    if (!focused)
        PlatformResetInput();
    SendBoolToEveryone(MessageIdentifier::kPlayerFocus, focused);
}

bool NotifyPlayerQuit(bool force)
{
    if (GetManagerPtrFromContext(ManagerContext::kPlayerSettings) == nullptr)
        return true;
    InputManager& input = GetInputManager();
    // Must come before the message: the handlers cancel by clearing the flags set here, and
    // setting them afterwards would undo the cancellation.
    input.QuitApplication();
    // A handler may cancel by clearing both flags.
    MessageData none;
    SendMessageToEveryone(MessageIdentifier::kPlayerQuit, none);
    // One flag left set is enough for the quit to stand. With force the handlers still get the
    // message but cannot stop the quit. Returning here, before any teardown, lets the game carry
    // on.
    if (!force && !input.m_QuitRequested && !input.m_QuitPending)
        return false;

    if (IAudio* audio = GetIAudio())
        audio->StopVideoTextures();
    for (int slot : {int(ManagerContext::kNetworkManager), int(ManagerContext::kMasterServerInterface)})
        if (GameManager* manager = dynamic_pptr_cast<GameManager>(GetManagerPtrFromContext(slot)))
            manager->NetworkOnApplicationQuit();
    // The legacy layer's own manager ends a running connection test and tells its peers that this
    // one leaves.
    if (GetManagerPtrFromContext(ManagerContext::kNetworkManager) == nullptr)
    {
        GetNetworkManager().NetworkOnApplicationQuit();
        GetNetworkManager().Disconnect(100, true);
    }
    // The two slots are tested separately, so one may be served by a manager in the context and
    // the other by the legacy layer.
    if (GetManagerPtrFromContext(ManagerContext::kMasterServerInterface) == nullptr)
        GetMasterServerInterface().NetworkOnApplicationQuit();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetLockCursor(kCursorLockNone);
        screen->SetAllowCursorLock(false);
    }
    StopPreloadManager();
    GetSceneManager().ClearAndUnloadWaitingForLoadingScenes();
    return true;
}

bool GetPlayerShouldRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    return VRDeviceOverridesPause() || settings->runInBackground;
}

bool GetPlayerSettingsRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->runInBackground;
}

void SetPlayerSettingsRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->runInBackground == value || VRDeviceOverridesPause())
        return;
    // Stored before resuming, so handlers of the pause change already read the new value.
    // Switching it off pauses nothing here.
    settings->runInBackground = value;
    if (value)
        SetPlayerPause(kPlayerRunning, true);
}
