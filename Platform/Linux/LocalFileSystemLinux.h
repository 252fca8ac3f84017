#pragma once
// The Linux player's local handler. It serves the local disk exactly as the POSIX handler does for
// now; the Linux-only answers (per-user folders, path case resolution) come later.
#include "Runtime/Persistence/FileSystem/LocalFileSystemPosix.h"

class LocalFileSystemLinux : public LocalFileSystemPosix
{
};
