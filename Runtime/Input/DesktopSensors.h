#pragma once
// The motion sensors, orientation and touch-device answers of a desktop player: no accelerometer
// events, no gyroscope, no orientation and no back button. Setters have no effect. Main thread.
#include "Runtime/Core/Math/Quaternion.h"
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"

// One accelerometer event as scripts receive it: 16 bytes.
struct Acceleration
{
    Vector3f acc;
    float deltaTime;
};

int GetOrientation();
int GetAccelerationCount();
// Leaves the event as it is: a desktop has none.
void GetAcceleration(int index, Acceleration& acceleration);
// The acceleration, rotation and position a sensor reports: none on a desktop.
Vector3f GetAcceleration(int index);
Quaternionf GetRotation(int index);
Vector3f GetPosition(int index);
void SetActuator(int index, float value);
bool IsTouchSupported();
bool IsCompensatingSensors();
void SetCompensatingSensors(bool compensate);
bool IsGyroAvailable();
int GetGyro();
Vector3f GetGyroRotationRate(int index);
Vector3f GetGyroRotationRateUnbiased(int index);
Vector3f GetGravity(int index);
Vector3f GetUserAcceleration(int index);
Quaternionf GetAttitude(int index);
bool IsGyroEnabled(int index);
void SetGyroEnabled(int index, bool enabled);
float GetGyroUpdateInterval(int index);
void SetGyroUpdateInterval(int index, float interval);
bool GetBackButtonLeavesApp();
void SetBackButtonLeavesApp(bool leaves);
