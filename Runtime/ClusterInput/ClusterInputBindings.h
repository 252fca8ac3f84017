#pragma once
// Registers the internal calls of TavloEngine.ClusterInput.
void ExportClusterInputBindings();
