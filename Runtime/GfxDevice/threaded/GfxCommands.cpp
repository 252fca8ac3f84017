/*
 * Maps a command identifier to its printable text through a switch expanded from the shared list,
 * and answers the assigned check from that same lookup's null result.
 */
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

bool IsAssignedGfxCommand(uint32_t id)
{
    return GetGfxCommandName(id) != nullptr;
}

const char* GetGfxCommandName(uint32_t id)
{
    switch (id)
    {
#define GFX_COMMAND_NAME(name, value, text)                                                                            \
    case value:                                                                                                        \
        return text;
        GFX_COMMAND_LIST(GFX_COMMAND_NAME)
#undef GFX_COMMAND_NAME
    default:
        return nullptr;
    }
}
