#pragma once
// The start-up splash screen: a background (a colour, or an image that slowly zooms), the game's
// logos one after another (each fading in, growing and fading out), the engine's logo beneath them
// or alone, and a half-second fade of the background at the end. Everything shown comes from the
// player settings' splash-screen part and the built-in logo sprite.
//
// A small state machine: 0 not begun, 1 showing logos, 2 fading out, 3 finished. Time moves it only
// inside DrawSplashScreen and IsSplashScreenFinished, so a splash that nobody draws or polls
// stands still. Main thread; the drawing goes through the graphics device.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

class Texture2D;

enum SplashState : int
{
    kSplashNotBegun = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3
};

// Starts (or restarts, from the first logo) the splash.
void BeginSplashScreen();
// Jumps to the fade-out: state 2 for 0.5 s from now.
void BeginSplashScreenFade();
// The fade has begun or the splash is over.
bool IsSplashScreenFadeComplete();
// Advances the state machine; true when the splash is over (before it began: when the settings
// show none).
bool IsSplashScreenFinished();
bool GetShouldShowSplashScreen();
// Advances the state machine, then draws one whole frame (cleared to the background colour first
// when asked) and presents it.
void DrawSplashScreen(bool clear);
// The player's frame draws the fade over the game's own frame while it runs; nothing otherwise
// and on other displays than the first. No clear and no present: the frame does both.
void DrawSplashScreenFadeOverFrame(int displayIndex);

int GetSplashScreenState();

// Where the time comes from (seconds since start-up); tests drive it by hand. Null restores the
// player's clock.
using SplashScreenClock = double (*)();
void SetSplashScreenClock(SplashScreenClock clock);

// What a splash frame is made of, for the drawing code and its tests.
// The background colour for a screen rectangle: white under an image, else the settings' colour,
// lightened or darkened by the overlay.
ColorRGBAf GetSplashScreenBackgroundColor();
// The background image for a screen rectangle, or null: only a landscape image makes one; the
// portrait image replaces it on a screen taller than wide.
Texture2D* GetSplashScreenBackground(const Rectf& screenRect);
// The part of the background image that fills the rectangle without distortion.
Rectf GetSplashScreenBackgroundUvs(const Rectf& screenRect);
