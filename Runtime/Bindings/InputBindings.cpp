// Internal calls of TavloEngine.Input, Gyroscope, LocationService and Compass: scripts poll the
// input manager's state of the frame and the platform's pointer, touch and sensor answers. The
// location-service and compass calls take a self they do not use. Faults of the caller raise
// before any state is read.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Input/DesktopSensors.h"
#include "Runtime/Input/VirtualJoystickManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/LocationService.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
const int kTouchRecordSize = 68;
const int kMouseButtonCount = 7;

InputManager& Input()
{
    return GetInputManager();
}

// Codes 1..569 are keys; 0 is none.
bool KeyCodeIsValid(int key)
{
    if (key == 0)
        return false;
    if (key < 0 || key >= kKeyCodeCount)
        Scripting::RaiseArgumentException("Invalid KeyCode enum.");
    return true;
}

int KeyOfName(MonoString* name)
{
    const std::string text = MonoStringToCpp(name);
    const int key = StringToKey(text);
    if (key == 0)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
    return key;
}

int MouseButtonKey(int button)
{
    if (button < 0 || button >= kMouseButtonCount)
        Scripting::RaiseArgumentException("Invalid mouse button index.");
    return kMouseButtonKeyBase + button;
}

MonoString* NewString(const std::string& text)
{
    return scripting_string_new(text.c_str(), int(text.size()));
}

// ---- Gyroscope

void Gyroscope_CUSTOM_INTERNAL_CALL_rotationRate_Internal(int index, Vector3f* value)
{
    *value = GetGyroRotationRate(index);
}

void Gyroscope_CUSTOM_INTERNAL_CALL_rotationRateUnbiased_Internal(int index, Vector3f* value)
{
    *value = GetGyroRotationRateUnbiased(index);
}

void Gyroscope_CUSTOM_INTERNAL_CALL_gravity_Internal(int index, Vector3f* value)
{
    *value = GetGravity(index);
}

void Gyroscope_CUSTOM_INTERNAL_CALL_userAcceleration_Internal(int index, Vector3f* value)
{
    *value = GetUserAcceleration(index);
}

void Gyroscope_CUSTOM_INTERNAL_CALL_attitude_Internal(int index, Quaternionf* value)
{
    *value = GetAttitude(index);
}

bool Gyroscope_CUSTOM_getEnabled_Internal(int index)
{
    return IsGyroEnabled(index);
}

void Gyroscope_CUSTOM_setEnabled_Internal(int index, bool enabled)
{
    SetGyroEnabled(index, enabled);
}

float Gyroscope_CUSTOM_getUpdateInterval_Internal(int index)
{
    return GetGyroUpdateInterval(index);
}

void Gyroscope_CUSTOM_setUpdateInterval_Internal(int index, float interval)
{
    SetGyroUpdateInterval(index, interval);
}

// ---- LocationService and Compass (self unused)

bool LocationService_Get_Custom_PropIsEnabledByUser(MonoObject*)
{
    return LocationService::IsServiceEnabledByUser();
}

int LocationService_Get_Custom_PropStatus(MonoObject*)
{
    return LocationService::GetLocationStatus();
}

LocationInfo LocationService_Get_Custom_PropLastData(MonoObject*)
{
    if (LocationService::GetLocationStatus() != 2)
        printf_console("Location service updates are not enabled. Check LocationService.status before querying "
                       "last location.\n");
    return LocationService::GetLastLocation();
}

void LocationService_CUSTOM_Start(MonoObject*, float desiredAccuracy, float updateDistance)
{
    LocationService::SetDesiredAccuracy(desiredAccuracy);
    LocationService::SetDistanceFilter(updateDistance);
    LocationService::StartUpdatingLocation();
}

void LocationService_CUSTOM_Stop(MonoObject*)
{
    LocationService::StopUpdatingLocation();
}

float Compass_Get_Custom_PropMagneticHeading(MonoObject*)
{
    return LocationService::GetLastHeading().magneticHeading;
}

float Compass_Get_Custom_PropTrueHeading(MonoObject*)
{
    return LocationService::GetLastHeading().trueHeading;
}

float Compass_Get_Custom_PropHeadingAccuracy(MonoObject*)
{
    return LocationService::GetLastHeading().headingAccuracy;
}

void Compass_CUSTOM_INTERNAL_get_rawVector(MonoObject*, Vector3f* value)
{
    *value = LocationService::GetLastHeading().raw;
}

double Compass_Get_Custom_PropTimestamp(MonoObject*)
{
    return LocationService::GetLastHeading().timestamp;
}

bool Compass_Get_Custom_PropEnabled(MonoObject*)
{
    return LocationService::IsHeadingUpdatesEnabled();
}

void Compass_Set_Custom_PropEnabled(MonoObject*, bool enabled)
{
    LocationService::SetHeadingUpdatesEnabled(enabled);
}

// ---- Input: keys and mouse buttons

int Input_CUSTOM_mainGyroIndex_Internal()
{
    return GetGyro();
}

bool Input_CUSTOM_GetKeyInt(int key)
{
    return KeyCodeIsValid(key) && Input().GetKey(key);
}

bool Input_CUSTOM_GetKeyString(MonoString* name)
{
    const int key = KeyOfName(name);
    return KeyCodeIsValid(key) && Input().GetKey(key);
}

bool Input_CUSTOM_GetKeyUpInt(int key)
{
    return KeyCodeIsValid(key) && Input().GetKeyUp(key);
}

bool Input_CUSTOM_GetKeyUpString(MonoString* name)
{
    const int key = KeyOfName(name);
    return KeyCodeIsValid(key) && Input().GetKeyUp(key);
}

bool Input_CUSTOM_GetKeyDownInt(int key)
{
    return KeyCodeIsValid(key) && Input().GetKeyDown(key);
}

bool Input_CUSTOM_GetKeyDownString(MonoString* name)
{
    const int key = KeyOfName(name);
    return KeyCodeIsValid(key) && Input().GetKeyDown(key);
}

// ---- Input: axes and buttons by name

float Input_CUSTOM_GetAxis(MonoString* name)
{
    return Input().GetAxis(MonoStringToCpp(name));
}

float Input_CUSTOM_GetAxisRaw(MonoString* name)
{
    return Input().GetAxisRaw(MonoStringToCpp(name));
}

bool Input_CUSTOM_GetButton(MonoString* name)
{
    return Input().GetButton(MonoStringToCpp(name));
}

bool Input_Get_Custom_PropCompensateSensors()
{
    return IsCompensatingSensors();
}

void Input_Set_Custom_PropCompensateSensors(bool compensate)
{
    SetCompensatingSensors(compensate);
}

bool Input_Get_Custom_PropIsGyroAvailable()
{
    return IsGyroAvailable();
}

bool Input_CUSTOM_GetButtonDown(MonoString* name)
{
    return Input().GetButtonDown(MonoStringToCpp(name));
}

bool Input_CUSTOM_GetButtonUp(MonoString* name)
{
    return Input().GetButtonUp(MonoStringToCpp(name));
}

MonoArray* Input_CUSTOM_GetJoystickNames()
{
    std::vector<std::string> names;
    PlatformGetJoystickNames(names);
    std::vector<std::string> virtualNames;
    GetVirtualJoystickNames(virtualNames);
    names.insert(names.end(), virtualNames.begin(), virtualNames.end());
    MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetScriptingArrayStringElementImpl(array, int(i), NewString(names[i]));
    return array;
}

bool Input_CUSTOM_GetMouseButton(int button)
{
    return Input().GetKey(MouseButtonKey(button));
}

bool Input_CUSTOM_GetMouseButtonDown(int button)
{
    return Input().GetKeyDown(MouseButtonKey(button));
}

bool Input_CUSTOM_GetMouseButtonUp(int button)
{
    return Input().GetKeyUp(MouseButtonKey(button));
}

void Input_CUSTOM_ResetInputAxes()
{
    // The shell drops its pending state and resets the manager; without a shell the manager alone.
    if (PlatformHasResetInput())
        PlatformResetInput();
    else
        Input().ResetInputAxes();
}

// ---- Input: mouse, text and input-method state

void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* value)
{
    *value = Vector3f(Input().m_MousePosition.x, Input().m_MousePosition.y, 0.0f);
}

void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector2f* value)
{
    *value = Input().m_MouseScrollDelta;
}

bool Input_Get_Custom_PropMousePresent()
{
    return PlatformGetMousePresent();
}

bool Input_Get_Custom_PropSimulateMouseWithTouches()
{
    return Input().m_SimulateMouseWithTouches;
}

void Input_Set_Custom_PropSimulateMouseWithTouches(bool simulate)
{
    Input().m_SimulateMouseWithTouches = simulate;
}

bool Input_Get_Custom_PropAnyKey()
{
    return Input().GetAnyKey();
}

bool Input_Get_Custom_PropAnyKeyDown()
{
    return Input().GetAnyKeyThisFrame();
}

MonoString* Input_Get_Custom_PropInputString()
{
    return NewString(Input().m_InputString);
}

// ---- Input: accelerometer and touches

void Input_CUSTOM_INTERNAL_get_acceleration(Vector3f* value)
{
    *value = GetAcceleration(0);
}

void Input_CUSTOM_INTERNAL_CALL_GetAccelerationEvent(int index, Acceleration* value)
{
    if (index < 0 || index >= GetAccelerationCount())
        Scripting::RaiseArgumentException("Index out of bounds.");
    Acceleration event{};
    GetAcceleration(index, event);
    *value = event;
}

int Input_Get_Custom_PropAccelerationEventCount()
{
    return GetAccelerationCount();
}

void Input_CUSTOM_INTERNAL_CALL_GetTouch(int index, void* value)
{
    if (index < 0 || index >= PlatformGetTouchCount())
        Scripting::RaiseArgumentException("Index out of bounds.");
    unsigned char touch[kTouchRecordSize] = {};
    if (!PlatformGetTouch(index, touch))
        Scripting::RaiseMonoException("Internal error.");
    std::memcpy(value, touch, sizeof(touch));
}

int Input_Get_Custom_PropTouchCount()
{
    return PlatformGetTouchCount();
}

bool Input_Get_Custom_PropEatKeyPressOnTextFieldFocus()
{
    return Input().GetEatKeyPressOnTextFieldFocus();
}

void Input_Set_Custom_PropEatKeyPressOnTextFieldFocus(bool eat)
{
    Input().SetEatKeyPressOnTextFieldFocus(eat);
}

bool Input_Get_Custom_PropTouchPressureSupported()
{
    return PlatformIsTouchPressureSupported();
}

bool Input_Get_Custom_PropStylusTouchSupported()
{
    return PlatformIsStylusTouchSupported();
}

bool Input_Get_Custom_PropTouchSupported()
{
    return IsTouchSupported();
}

bool Input_Get_Custom_PropMultiTouchEnabled()
{
    return PlatformIsMultiTouchEnabled();
}

void Input_Set_Custom_PropMultiTouchEnabled(bool enabled)
{
    PlatformSetMultiTouchEnabled(enabled);
}

int Input_Get_Custom_PropDeviceOrientation()
{
    return GetOrientation();
}

int Input_Get_Custom_PropImeCompositionMode()
{
    return Input().m_IMECompositionMode;
}

void Input_Set_Custom_PropImeCompositionMode(int mode)
{
    Input().m_IMECompositionMode = mode;
}

MonoString* Input_Get_Custom_PropCompositionString()
{
    return NewString(Input().m_CompositionString);
}

bool Input_Get_Custom_PropImeIsSelected()
{
    return Input().m_IMEIsSelected;
}

void Input_CUSTOM_INTERNAL_get_compositionCursorPos(Vector2f* value)
{
    *value = Input().m_CompositionCursorPos;
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    Input().m_CompositionCursorPos = *value;
}

bool Input_Get_Custom_PropBackButtonLeavesApp()
{
    return GetBackButtonLeavesApp();
}

void Input_Set_Custom_PropBackButtonLeavesApp(bool leaves)
{
    SetBackButtonLeavesApp(leaves);
}

bool Input_CUSTOM_IsJoystickPreconfigured(MonoString* joystickName)
{
    return PlatformIsJoystickPreconfigured(MonoStringToCpp(joystickName).c_str());
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

const char* const s_Input_IcallNames[] = {"TavloEngine.Gyroscope::INTERNAL_CALL_rotationRate_Internal",
                                          "TavloEngine.Gyroscope::INTERNAL_CALL_rotationRateUnbiased_Internal",
                                          "TavloEngine.Gyroscope::INTERNAL_CALL_gravity_Internal",
                                          "TavloEngine.Gyroscope::INTERNAL_CALL_userAcceleration_Internal",
                                          "TavloEngine.Gyroscope::INTERNAL_CALL_attitude_Internal",
                                          "TavloEngine.Gyroscope::getEnabled_Internal",
                                          "TavloEngine.Gyroscope::setEnabled_Internal",
                                          "TavloEngine.Gyroscope::getUpdateInterval_Internal",
                                          "TavloEngine.Gyroscope::setUpdateInterval_Internal",
                                          "TavloEngine.LocationService::get_isEnabledByUser",
                                          "TavloEngine.LocationService::get_status",
                                          "TavloEngine.LocationService::get_lastData",
                                          "TavloEngine.LocationService::Start",
                                          "TavloEngine.LocationService::Stop",
                                          "TavloEngine.Compass::get_magneticHeading",
                                          "TavloEngine.Compass::get_trueHeading",
                                          "TavloEngine.Compass::get_headingAccuracy",
                                          "TavloEngine.Compass::INTERNAL_get_rawVector",
                                          "TavloEngine.Compass::get_timestamp",
                                          "TavloEngine.Compass::get_enabled",
                                          "TavloEngine.Compass::set_enabled",
                                          "TavloEngine.Input::mainGyroIndex_Internal",
                                          "TavloEngine.Input::GetKeyInt",
                                          "TavloEngine.Input::GetKeyString",
                                          "TavloEngine.Input::GetKeyUpInt",
                                          "TavloEngine.Input::GetKeyUpString",
                                          "TavloEngine.Input::GetKeyDownInt",
                                          "TavloEngine.Input::GetKeyDownString",
                                          "TavloEngine.Input::GetAxis",
                                          "TavloEngine.Input::GetAxisRaw",
                                          "TavloEngine.Input::GetButton",
                                          "TavloEngine.Input::get_compensateSensors",
                                          "TavloEngine.Input::set_compensateSensors",
                                          "TavloEngine.Input::get_isGyroAvailable",
                                          "TavloEngine.Input::GetButtonDown",
                                          "TavloEngine.Input::GetButtonUp",
                                          "TavloEngine.Input::GetJoystickNames",
                                          "TavloEngine.Input::GetMouseButton",
                                          "TavloEngine.Input::GetMouseButtonDown",
                                          "TavloEngine.Input::GetMouseButtonUp",
                                          "TavloEngine.Input::ResetInputAxes",
                                          "TavloEngine.Input::INTERNAL_get_mousePosition",
                                          "TavloEngine.Input::INTERNAL_get_mouseScrollDelta",
                                          "TavloEngine.Input::get_mousePresent",
                                          "TavloEngine.Input::get_simulateMouseWithTouches",
                                          "TavloEngine.Input::set_simulateMouseWithTouches",
                                          "TavloEngine.Input::get_anyKey",
                                          "TavloEngine.Input::get_anyKeyDown",
                                          "TavloEngine.Input::get_inputString",
                                          "TavloEngine.Input::INTERNAL_get_acceleration",
                                          "TavloEngine.Input::INTERNAL_CALL_GetAccelerationEvent",
                                          "TavloEngine.Input::get_accelerationEventCount",
                                          "TavloEngine.Input::INTERNAL_CALL_GetTouch",
                                          "TavloEngine.Input::get_touchCount",
                                          "TavloEngine.Input::get_eatKeyPressOnTextFieldFocus",
                                          "TavloEngine.Input::set_eatKeyPressOnTextFieldFocus",
                                          "TavloEngine.Input::get_touchPressureSupported",
                                          "TavloEngine.Input::get_stylusTouchSupported",
                                          "TavloEngine.Input::get_touchSupported",
                                          "TavloEngine.Input::get_multiTouchEnabled",
                                          "TavloEngine.Input::set_multiTouchEnabled",
                                          "TavloEngine.Input::get_deviceOrientation",
                                          "TavloEngine.Input::get_imeCompositionMode",
                                          "TavloEngine.Input::set_imeCompositionMode",
                                          "TavloEngine.Input::get_compositionString",
                                          "TavloEngine.Input::get_imeIsSelected",
                                          "TavloEngine.Input::INTERNAL_get_compositionCursorPos",
                                          "TavloEngine.Input::INTERNAL_set_compositionCursorPos",
                                          "TavloEngine.Input::get_backButtonLeavesApp",
                                          "TavloEngine.Input::set_backButtonLeavesApp",
                                          nullptr};

const void* const s_Input_IcallFuncs[] = {F_(&Gyroscope_CUSTOM_INTERNAL_CALL_rotationRate_Internal),
                                          F_(&Gyroscope_CUSTOM_INTERNAL_CALL_rotationRateUnbiased_Internal),
                                          F_(&Gyroscope_CUSTOM_INTERNAL_CALL_gravity_Internal),
                                          F_(&Gyroscope_CUSTOM_INTERNAL_CALL_userAcceleration_Internal),
                                          F_(&Gyroscope_CUSTOM_INTERNAL_CALL_attitude_Internal),
                                          F_(&Gyroscope_CUSTOM_getEnabled_Internal),
                                          F_(&Gyroscope_CUSTOM_setEnabled_Internal),
                                          F_(&Gyroscope_CUSTOM_getUpdateInterval_Internal),
                                          F_(&Gyroscope_CUSTOM_setUpdateInterval_Internal),
                                          F_(&LocationService_Get_Custom_PropIsEnabledByUser),
                                          F_(&LocationService_Get_Custom_PropStatus),
                                          F_(&LocationService_Get_Custom_PropLastData),
                                          F_(&LocationService_CUSTOM_Start),
                                          F_(&LocationService_CUSTOM_Stop),
                                          F_(&Compass_Get_Custom_PropMagneticHeading),
                                          F_(&Compass_Get_Custom_PropTrueHeading),
                                          F_(&Compass_Get_Custom_PropHeadingAccuracy),
                                          F_(&Compass_CUSTOM_INTERNAL_get_rawVector),
                                          F_(&Compass_Get_Custom_PropTimestamp),
                                          F_(&Compass_Get_Custom_PropEnabled),
                                          F_(&Compass_Set_Custom_PropEnabled),
                                          F_(&Input_CUSTOM_mainGyroIndex_Internal),
                                          F_(&Input_CUSTOM_GetKeyInt),
                                          F_(&Input_CUSTOM_GetKeyString),
                                          F_(&Input_CUSTOM_GetKeyUpInt),
                                          F_(&Input_CUSTOM_GetKeyUpString),
                                          F_(&Input_CUSTOM_GetKeyDownInt),
                                          F_(&Input_CUSTOM_GetKeyDownString),
                                          F_(&Input_CUSTOM_GetAxis),
                                          F_(&Input_CUSTOM_GetAxisRaw),
                                          F_(&Input_CUSTOM_GetButton),
                                          F_(&Input_Get_Custom_PropCompensateSensors),
                                          F_(&Input_Set_Custom_PropCompensateSensors),
                                          F_(&Input_Get_Custom_PropIsGyroAvailable),
                                          F_(&Input_CUSTOM_GetButtonDown),
                                          F_(&Input_CUSTOM_GetButtonUp),
                                          F_(&Input_CUSTOM_GetJoystickNames),
                                          F_(&Input_CUSTOM_GetMouseButton),
                                          F_(&Input_CUSTOM_GetMouseButtonDown),
                                          F_(&Input_CUSTOM_GetMouseButtonUp),
                                          F_(&Input_CUSTOM_ResetInputAxes),
                                          F_(&Input_CUSTOM_INTERNAL_get_mousePosition),
                                          F_(&Input_CUSTOM_INTERNAL_get_mouseScrollDelta),
                                          F_(&Input_Get_Custom_PropMousePresent),
                                          F_(&Input_Get_Custom_PropSimulateMouseWithTouches),
                                          F_(&Input_Set_Custom_PropSimulateMouseWithTouches),
                                          F_(&Input_Get_Custom_PropAnyKey),
                                          F_(&Input_Get_Custom_PropAnyKeyDown),
                                          F_(&Input_Get_Custom_PropInputString),
                                          F_(&Input_CUSTOM_INTERNAL_get_acceleration),
                                          F_(&Input_CUSTOM_INTERNAL_CALL_GetAccelerationEvent),
                                          F_(&Input_Get_Custom_PropAccelerationEventCount),
                                          F_(&Input_CUSTOM_INTERNAL_CALL_GetTouch),
                                          F_(&Input_Get_Custom_PropTouchCount),
                                          F_(&Input_Get_Custom_PropEatKeyPressOnTextFieldFocus),
                                          F_(&Input_Set_Custom_PropEatKeyPressOnTextFieldFocus),
                                          F_(&Input_Get_Custom_PropTouchPressureSupported),
                                          F_(&Input_Get_Custom_PropStylusTouchSupported),
                                          F_(&Input_Get_Custom_PropTouchSupported),
                                          F_(&Input_Get_Custom_PropMultiTouchEnabled),
                                          F_(&Input_Set_Custom_PropMultiTouchEnabled),
                                          F_(&Input_Get_Custom_PropDeviceOrientation),
                                          F_(&Input_Get_Custom_PropImeCompositionMode),
                                          F_(&Input_Set_Custom_PropImeCompositionMode),
                                          F_(&Input_Get_Custom_PropCompositionString),
                                          F_(&Input_Get_Custom_PropImeIsSelected),
                                          F_(&Input_CUSTOM_INTERNAL_get_compositionCursorPos),
                                          F_(&Input_CUSTOM_INTERNAL_set_compositionCursorPos),
                                          F_(&Input_Get_Custom_PropBackButtonLeavesApp),
                                          F_(&Input_Set_Custom_PropBackButtonLeavesApp),
                                          nullptr};
static_assert(sizeof(s_Input_IcallNames) == sizeof(s_Input_IcallFuncs), "one function per name");
static_assert(sizeof(s_Input_IcallNames) / sizeof(s_Input_IcallNames[0]) == 71, "70 calls and the closing null");
} // namespace

void ExportInputBindings()
{
    RegisterInternalCallArrays(s_Input_IcallNames, s_Input_IcallFuncs);
    // Only a shell that reads mapped controllers (the Linux one) has this call.
    if (PlatformHasJoystickPreconfigured())
        scripting_add_internal_call("TavloEngine.Input::IsJoystickPreconfigured",
                                    reinterpret_cast<const void*>(&Input_CUSTOM_IsJoystickPreconfigured));
}
