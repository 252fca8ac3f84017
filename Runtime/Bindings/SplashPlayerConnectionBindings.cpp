// Internal calls of TavloEngine.Rendering.SplashScreen (a script runs the start-up splash itself)
// and TavloEngine.Diagnostics.PlayerConnection (the player offers no development connection, so
// both calls are inert).
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Player/SplashScreen.h"

namespace
{
bool SplashScreen_Get_Custom_PropIsFinished()
{
    return IsSplashScreenFinished();
}

void SplashScreen_CUSTOM_Begin()
{
    BeginSplashScreen();
}

// Each frame is cleared until the fade-out is complete; the fade then runs over the game's frame.
void SplashScreen_CUSTOM_Draw()
{
    DrawSplashScreen(!IsSplashScreenFadeComplete());
}

bool PlayerConnection_Get_Custom_PropConnected()
{
    return false;
}

void PlayerConnection_CUSTOM_SendFile(MonoString*, MonoArray*)
{
}
} // namespace

void ExportSplashScreenBindings()
{
    scripting_add_internal_call("TavloEngine.Rendering.SplashScreen::get_isFinished",
                                reinterpret_cast<const void*>(&SplashScreen_Get_Custom_PropIsFinished));
    scripting_add_internal_call("TavloEngine.Rendering.SplashScreen::Begin",
                                reinterpret_cast<const void*>(&SplashScreen_CUSTOM_Begin));
    scripting_add_internal_call("TavloEngine.Rendering.SplashScreen::Draw",
                                reinterpret_cast<const void*>(&SplashScreen_CUSTOM_Draw));
}

void ExportPlayerConnectionBindings()
{
    scripting_add_internal_call("TavloEngine.Diagnostics.PlayerConnection::get_connected",
                                reinterpret_cast<const void*>(&PlayerConnection_Get_Custom_PropConnected));
    scripting_add_internal_call("TavloEngine.Diagnostics.PlayerConnection::SendFile",
                                reinterpret_cast<const void*>(&PlayerConnection_CUSTOM_SendFile));
}
