#pragma once
// One virtual axis of the input manager: its names, the keys that drive it or, for a mouse or
// joystick axis, which axis it reads, and how its value moves from frame to frame (sensitivity,
// gravity, snap, dead zone, invert). Key codes are the engine's (0 = none).
#include <cstdint>
#include <string>

class InputManager;

class InputAxis
{
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2
    };

    InputAxis() = default;
    explicit InputAxis(const std::string& name) { SetName(name); }
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int positiveButton = 0;
    int negativeButton = 0;
    int altPositiveButton = 0;
    int altNegativeButton = 0;
    int joyNum = 0; // 0 every joystick, n joystick n
    int type = kKeyOrMouseButton;
    int axis = 0;
    float gravity = 0;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

    // The name and its hash together: every query compares the hash first.
    void SetName(const std::string& name);
    uint32_t GetNameHash() const { return m_NameHash; }
    void UpdateNameHash();
    bool HasName(const std::string& name, uint32_t hash) const
    {
        return m_NameHash == hash && m_Name.size() == name.size() && m_Name == name;
    }

    // The presets of the default list.
    void MakeAnalogKey(int positive, int negative, int altPositive, int altNegative);
    void MakeButton(int positive, int altPositive);
    void MakeMouse(int mouseAxis);
    void MakeJoystick(int joystickAxis);

    // One frame's step from the manager's raw state; deltaTime is the frame's scaled delta.
    virtual void Update(const InputManager& input, float deltaTime);
    // A key axis falling back to 0 by gravity over deltaTime.
    void DoGravity(float deltaTime);
    float GetValue() const { return m_Value; }
    // Key axes answer this frame's unsmoothed value; every other kind its value.
    float GetValueRaw() const { return type == kKeyOrMouseButton ? m_RawValue : m_Value; }
    void ResetValue()
    {
        m_Value = 0;
        m_RawValue = 0;
    }

    // The name a settings dialog shows for one half of the axis; the halves of an axis with a
    // negative button and no negative name are told apart by " (+)" and " (-)".
    std::string GetDescriptiveName(bool negative) const
    {
        if (negative)
        {
            if (!descriptiveNegativeName.empty())
                return descriptiveNegativeName;
            return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
        }
        const bool marked = negativeButton != 0 && (descriptiveName.empty() || descriptiveNegativeName.empty());
        return (descriptiveName.empty() ? m_Name : descriptiveName) + (marked ? " (+)" : "");
    }

    static const char* GetTypeString() { return "InputAxis"; }
    enum
    {
        kVersion = 3
    };
    // The fields after the buttons in the streamed forms: three floats, two flags padded to 4, three ints.
    static constexpr size_t kFixedStreamedSize = 28;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    uint32_t m_NameHash = 0;
    float m_Value = 0;
    float m_RawValue = 0;
};
