#pragma once
// The two small value types stored inside the player settings: the splash-screen settings (what
// the start-up splash shows and how) and the aspect-ratio flags that filter the resolution list.
// Both are transferred as part of the player-settings record, the splash fields without a node of
// their own. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"

class PlayerSettings;
class Sprite;
class Texture2D;

// 34/255, 44/255, 54/255 and alpha 1.
extern ColorRGBAf kDefaultSplashBackgroundColor;

struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration = 0.0f; // seconds

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

class PlayerSettingsSplashScreen
{
public:
    enum LogoStyle : int
    {
        kLogoStyleDarkOnLight = 0,
        kLogoStyleLightOnDark = 1
    };
    enum Animation : int
    {
        kAnimationStatic = 0,
        kAnimationDolly = 1,
        kAnimationCustom = 2
    };
    enum DrawMode : int
    {
        kDrawModeAllSequential = 0,
        kDrawModeTavloLogoBelow = 1
    };

    explicit PlayerSettingsSplashScreen(PlayerSettings* owner);

    // Every field its default; the logos and the owner stay as they are.
    void Reset();
    void SetDirty() {}

    float GetSplashScreenBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetSplashScreenBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    Rectf& GetSplashScreenBackgroundLandscapeUvs() { return m_SplashScreenBackgroundLandscapeUvs; }
    Rectf& GetSplashScreenBackgroundPortraitUvs() { return m_SplashScreenBackgroundPortraitUvs; }
    PPtr<Texture2D> GetSplashScreenBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape; }
    PPtr<Texture2D> GetSplashScreenBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait; }

    // The fields in stored order, inside the owner's record.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PlayerSettings* m_Owner;
    bool m_ShowTavloSplashScreen = true;
    bool m_ShowTavloSplashLogo = true;
    LogoStyle m_SplashScreenLogoStyle = kLogoStyleLightOnDark;
    Animation m_SplashScreenAnimation = kAnimationDolly;
    DrawMode m_SplashScreenDrawMode = kDrawModeAllSequential;
    float m_SplashScreenBackgroundAnimationZoom = 1.0f;
    float m_SplashScreenLogoAnimationZoom = 1.0f;
    float m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    float m_SplashScreenBackgroundPortraitAspect = 1.0f;
    float m_SplashScreenOverlayOpacity = 1.0f;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Texture2D> m_SplashScreenBackgroundLandscape;
    PPtr<Texture2D> m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;
};

// Which display modes the resolution list may offer. In memory "Others" comes first; stored, last.
struct AspectRatios
{
    enum
    {
        kOthers = 0,
        k4by3 = 1,
        k5by4 = 2,
        k16by10 = 3,
        k16by9 = 4,
        kAspectRatioCount = 5
    };
    bool m_Ratios[kAspectRatioCount] = {true, true, true, true, true};

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Ratios[k4by3], "4:3");
        transfer.Transfer(m_Ratios[k5by4], "5:4");
        transfer.Transfer(m_Ratios[k16by10], "16:10");
        transfer.Transfer(m_Ratios[k16by9], "16:9");
        transfer.Transfer(m_Ratios[kOthers], "Others");
        transfer.Align();
    }
};

// An enumeration moved as a stored "int" and copied back (the enumerations stored this way have
// int as their underlying type, so any stored value is one of theirs).
template<class Enum, class TransferFunction>
void TransferEnumAsInt(Enum& value, const char* name, TransferFunction& transfer)
{
    int stored = int(value);
    transfer.Transfer(stored, name);
    value = Enum(stored);
}

template<class TransferFunction>
void PlayerSettingsSplashScreen::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    transfer.Transfer(m_ShowTavloSplashScreen, "m_ShowTavloSplashScreen");
    transfer.Transfer(m_ShowTavloSplashLogo, "m_ShowTavloSplashLogo");
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    TransferEnumAsInt(m_SplashScreenAnimation, "m_SplashScreenAnimation", transfer);
    TransferEnumAsInt(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle", transfer);
    TransferEnumAsInt(m_SplashScreenDrawMode, "m_SplashScreenDrawMode", transfer);
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    // A negative aspect would flip the background; the writer has written the values as found.
    if (m_SplashScreenBackgroundLandscapeAspect < 0.0f)
        m_SplashScreenBackgroundLandscapeAspect = 0.0f;
    if (m_SplashScreenBackgroundPortraitAspect < 0.0f)
        m_SplashScreenBackgroundPortraitAspect = 0.0f;
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
}
