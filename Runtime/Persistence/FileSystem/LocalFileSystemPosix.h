#pragma once
// LocalFileSystemPosix: the local disk over POSIX calls. Platform shells derive their own local
// handler from it and register a factory, so FileSystem::Start makes the platform's one.
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"

class LocalFileSystemPosix : public LocalFileSystemHandler
{
};

// Makes the platform's local handler with TAVLO_NEW under kMemFile; the file system owns it.
using LocalFileSystemFactory = LocalFileSystemPosix* (*)();
// Called from the platform's static initialiser, before FileSystem::Start. Null restores the
// plain POSIX handler.
void SetLocalFileSystemFactory(LocalFileSystemFactory factory);
LocalFileSystemFactory GetLocalFileSystemFactory();
