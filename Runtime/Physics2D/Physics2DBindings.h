#pragma once
// Registers the internal calls of the scripts' Physics2D class (the module's call registrar).
void RegisterPhysics2DInternalCalls();
// Registers the internal calls of the scripts' 2D joint classes.
void RegisterJoint2DInternalCalls();
// Registers the internal calls of the scripts' 2D components and of Physics2D's settings, layer
// and touching calls.
void RegisterComponent2DInternalCalls();
// Registers the internal calls of the scripts' edge and polygon colliders and constant force.
void RegisterOutlineCollider2DInternalCalls();
