#pragma once
// The player's pause state, focus and quit notification. Main thread.

enum PlayerPause
{
    kPlayerRunning = 0,
    kPlayerPausing = 1, // a pause is being prepared; frames still run
    kPlayerPaused = 2
};

PlayerPause GetPlayerPause();
// Writes the state with no side effects.
void SetPlayerPauseDirect(PlayerPause state);
// Changes the state: refused (silently) when it equals the current one, for pausing while paused
// and while no settings exist. With sendEvents, a change to running or paused runs the
// playerPauseChanged callbacks.
void SetPlayerPause(PlayerPause state, bool sendEvents);
// Nothing while no settings exist.
void SetPlayerFocus(bool focused);
// Sets both quit flags and tells every object; false when the quit was cancelled (both flags
// cleared again) and not forced. True at once while no settings exist.
bool NotifyPlayerQuit(bool force);
// False while no settings exist, else the settings' runInBackground.
bool GetPlayerShouldRunInBackground();
