#pragma once
// The picking raycasts of TavloEngine.Camera (the managed mouse events use them), registered in the
// camera group's table.
struct MonoObject;
struct Ray;

MonoObject* Camera_INTERNAL_CALL_RaycastTry(MonoObject* self, const Ray* ray, float distance, int layerMask,
                                            int triggerInteraction);
MonoObject* Camera_INTERNAL_CALL_RaycastTry2D(MonoObject* self, const Ray* ray, float distance, int layerMask);
