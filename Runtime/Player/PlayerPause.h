#pragma once
// The player's pause state, focus and quit notification, and running in the background. Main
// thread.

enum PlayerPause
{
    kPlayerRunning = 0,
    kPlayerPausing = 1, // a pause is being prepared; frames still run
    kPlayerPaused = 2
};

PlayerPause GetPlayerPause();
// Writes the state with no side effects.
void SetPlayerPauseDirect(PlayerPause state);
// Changes the state. Refused silently for the current state, for pausing while paused, while no
// build settings exist and when a VR device vetoes it. Otherwise audio pauses for every state but
// running, time is told, entering paused frees the cursor, resuming resets the input; with
// sendEvents a change to running or paused runs playerPauseChanged and sends "OnApplicationPause";
// a VR device hears running or paused last.
void SetPlayerPause(PlayerPause state, bool sendEvents);
// Nothing while no build settings exist. Losing the focus resets the input; every object hears
// "OnApplicationFocus".
void SetPlayerFocus(bool focused);
// Sets both quit flags and sends "OnApplicationQuit"; false when the quit was cancelled (a handler
// cleared both flags) and not forced. A quit that stands stops the video textures, tells the network
// managers, frees the cursor, stops the preload manager and drops the scenes waiting to load. True
// at once while no player settings exist.
bool NotifyPlayerQuit(bool force);
// False while no player settings exist; true when a VR device overrides the application's pause;
// else the settings' runInBackground.
bool GetPlayerShouldRunInBackground();
// The settings' runInBackground (false without settings), without the VR override.
bool GetPlayerSettingsRunInBackground();
// Nothing for the current value or while a VR device overrides the pause. Switching it on resumes a
// game paused for lack of focus.
void SetPlayerSettingsRunInBackground(bool value);
