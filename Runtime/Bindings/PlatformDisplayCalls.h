#pragma once
// The display manager functions the script Display class forwards to. The platform shell defines
// them; a program without one has none of its displays: the outputs are left as they are and
// nothing is activated.

// Each takes the display's index; an index the shell does not know leaves the outputs untouched.
void TavloDisplayManager_DisplaySystemResolution(int index, int* width, int* height);
void TavloDisplayManager_DisplayRenderingResolution(int index, int* width, int* height);
void TavloDisplayManager_DisplayRenderingBuffers(int index, void* color, void* depth);
void TavloDisplayManager_SetRenderingResolution(int index, int width, int height);
bool TavloDisplayManager_ActivateDisplay(int index);
int TavloDisplayManager_SetDisplayParam(int index, int param, void* value);
int TavloDisplayManager_RelativeMouseAt(int x, int y, int* relativeX, int* relativeY);
