#pragma once
// Registers the internal calls of the scripts' Physics2D class (the module's call registrar).
void RegisterPhysics2DInternalCalls();
// Registers the internal calls of the scripts' 2D joint classes.
void RegisterJoint2DInternalCalls();
