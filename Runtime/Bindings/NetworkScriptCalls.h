#pragma once
// Installs the script layer of network views' calls: script arguments packed against the
// declaration of the RPC method of the view's scripts, and arriving calls run on them.
void InstallNetworkScriptCalls();
