#include "Runtime/Player/PlayerPause.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
PlayerPause s_PlayerPause = kPlayerRunning;
}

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
    if (state == s_PlayerPause || (state == kPlayerPausing && s_PlayerPause == kPlayerPaused) ||
        GetPlayerSettingsPtr() == nullptr)
        return;
    SetPlayerPauseDirect(state);
    // Keys held across a pause would otherwise stay down.
    if (state != kPlayerPausing)
        PlatformResetInputAfterPause();
    // Audio, time and cursor follow the state once their modules exist; objects get
    // "OnApplicationPause" once scripts do.
    if (state != kPlayerPausing && sendEvents)
        GlobalCallbacks::Get().playerPauseChanged.Invoke(state == kPlayerPaused);
}

void SetPlayerFocus(bool focused)
{
    if (GetPlayerSettingsPtr() == nullptr)
        return;
    // Keys held while the focus leaves would otherwise stay down.
    if (!focused)
        PlatformResetInput();
    // "OnApplicationFocus" goes to every object once scripts exist.
}

bool NotifyPlayerQuit(bool force)
{
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    InputManager& input = GetInputManager();
    input.QuitApplication();
    // "OnApplicationQuit" goes here once scripts exist; a handler may cancel by clearing the flags.
    if (!force && !input.m_QuitRequested && !input.m_QuitPending)
        return false;
    return true;
}

bool GetPlayerShouldRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->runInBackground;
}
