/*
 * Answers the sensor, gyroscope and touch queries with constants and ignores their setters; no
 * state is kept, so a sensor index is never checked and calls need no order.
 */
#include "Runtime/Input/DesktopSensors.h"

int GetOrientation()
{
    return 0;
}

int GetAccelerationCount()
{
    return 0;
}

// Writes nothing, so the caller's event must be initialised before the call if it is read
// afterwards.
void GetAcceleration(int, Acceleration&)
{
}

Vector3f GetAcceleration(int)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

// Four zeros, unlike GetAttitude's (0, 0, 0, 1): the length is 0, so it cannot be normalised.
Quaternionf GetRotation(int)
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

Vector3f GetPosition(int)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

void SetActuator(int, float)
{
}

bool IsTouchSupported()
{
    return false;
}

bool IsCompensatingSensors()
{
    return false;
}

void SetCompensatingSensors(bool)
{
}

bool IsGyroAvailable()
{
    return false;
}

int GetGyro()
{
    return 0;
}

Vector3f GetGyroRotationRate(int)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetGyroRotationRateUnbiased(int)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetGravity(int)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetUserAcceleration(int)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf GetAttitude(int)
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

bool IsGyroEnabled(int)
{
    return false;
}

void SetGyroEnabled(int, bool)
{
}

float GetGyroUpdateInterval(int)
{
    return 0.0f;
}

void SetGyroUpdateInterval(int, float)
{
}

bool GetBackButtonLeavesApp()
{
    return false;
}

void SetBackButtonLeavesApp(bool)
{
}

