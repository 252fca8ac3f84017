#include "Runtime/Player/PlayerPrefs.h"

// The engine's own answer for programs without a platform shell; the shell's definition replaces it.
__attribute__((weak)) void PlayerPrefs::Sync()
{
}
