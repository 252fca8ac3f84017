#pragma once
// The displays the player renders to. The Linux player drives one display, always active. Main
// thread.

void TavloDisplayManager_Initialize();
int TavloDisplayManager_DisplayCount();
bool TavloDisplayManager_DisplayActive(int displayIndex);
