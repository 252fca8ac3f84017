#pragma once
// The engine started once per benchmark program without graphics: the runtime's classes, the
// message callbacks resolved and the global managers a game without stored ones gets.
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"

inline bool StartHeadlessEngine()
{
    static const bool started = []
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return false;
        MessageHandler::Get().ResolveCallbacks();
        CreateMissingGlobalGameManagers();
        return true;
    }();
    return started;
}
