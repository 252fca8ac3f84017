#pragma once
#include <cstddef>
// The script calls of TavloEngine.Cloth (42 of them), registered by the cloth module.
void ExportClothBindings();
// The registered names, in table order, for tests.
size_t GetClothInternalCallCount();
const char* GetClothInternalCallName(size_t index);
