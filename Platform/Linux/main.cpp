// Entry point of Lumbrel, the Linux player.
#include "Platform/Linux/LinuxPlayer.h"

int main(int argc, char** argv)
{
    return LumbrelMain(argc, argv);
}
