#pragma once
#include "Runtime/Mono/MonoTypes.h"

class BitstreamPacker;
class NetworkView;

// Installs the script layer of network views' calls: script arguments packed against the
// declaration of the RPC method of the view's scripts, and arriving calls run on them.
void InstallNetworkScriptCalls();

// A script text in a call's parameter block, through the string compressor (4096 bytes of UTF-8 at
// most: a longer text is logged, with the context's instance ID, and cut). Unpacking answers null
// for a text that cannot be decoded within the block.
void PackString(BitstreamPacker& out, MonoString* text, const NetworkView* context);
MonoString* UnpackString(BitstreamPacker& in);
