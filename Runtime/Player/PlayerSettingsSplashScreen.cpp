#include "Runtime/Player/PlayerSettingsSplashScreen.h"

ColorRGBAf kDefaultSplashBackgroundColor(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);

PlayerSettingsSplashScreen::PlayerSettingsSplashScreen(PlayerSettings* owner) : m_Owner(owner)
{
}

void PlayerSettingsSplashScreen::Reset()
{
    m_ShowTavloSplashScreen = true;
    m_ShowTavloSplashLogo = true;
    m_SplashScreenLogoStyle = kLogoStyleLightOnDark;
    m_SplashScreenAnimation = kAnimationDolly;
    m_SplashScreenDrawMode = kDrawModeAllSequential;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundLandscape = PPtr<Texture2D>();
    m_SplashScreenBackgroundPortrait = PPtr<Texture2D>();
    m_SplashScreenBackgroundColor = kDefaultSplashBackgroundColor;
    m_VirtualRealitySplashScreen = PPtr<Texture2D>();
}
