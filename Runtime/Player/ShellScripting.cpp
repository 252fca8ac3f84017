/*
 * Passes the shell's input hook and game-service flag on before LoadMonoLibrary, whose result it
 * returns; a null installInput merely skips that step.
 */
#include "Runtime/Player/ShellScripting.h"

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Player/GameCenter.h"

bool StartShellScripting(const ShellScripting& shell, int argc, char** argv, bool enableDebugger)
{
    if (shell.installInput != nullptr)
        shell.installInput();
    GameCenter::SetShellHasGameService(shell.gameService);
    return LoadMonoLibrary(shell.assemblyFolders, shell.configFolder, shell.libraryFolder, argc, argv, enableDebugger);
}
