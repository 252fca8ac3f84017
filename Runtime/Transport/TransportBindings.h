#pragma once
// Registers the transport's script internal calls (the configuration wrappers and NetworkTransport).
void ExportSKIVworkingBindings();
