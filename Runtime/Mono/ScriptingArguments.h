#pragma once
// The arguments of one managed call: at most kMaxArguments, each with its value slot, the pointer
// the runtime reads it through and its kind. A value argument points at its own slot inside the
// list; a string, object or array is the reference itself; a struct or out-object is the caller's
// address, which must outlive the call. No heap allocation (a string made from C text is a new
// managed string). A plain value on the calling thread.
#include <cstdint>
#include <cstring>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

struct ScriptingArguments
{
    enum
    {
        kMaxArguments = 12
    };
    enum Kind
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kDouble = 3,
        kString = 4,
        kObject = 5,
        kStruct = 6,
        kArray = 7,
        kEnum = 8,
        kInt64 = 9,
        kIntPtr = 10,
        kUInt64 = 11,
        kOutObject = 12
    };

    // Only the argument pointers start cleared (the runtime reads no other slot that was not
    // written); inline, since every call site builds its list per call.
    ScriptingArguments() { ClearArgumentPointers(); }
    // A copy points its value arguments at its own slots.
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each appends one argument; past kMaxArguments the argument is refused with an error.
    void AddBoolean(bool value)
    {
        if (Value* slot = AddValueSlot(kBoolean))
            slot->boolean = value ? 1 : 0;
    }
    void AddInt(int value)
    {
        if (Value* slot = AddValueSlot(kInt))
            slot->int32 = value;
    }
    void AddInt64(long long value)
    {
        if (Value* slot = AddValueSlot(kInt64))
            slot->int64 = value;
    }
    void AddUInt64(unsigned long long value)
    {
        if (Value* slot = AddValueSlot(kUInt64))
            slot->uint64 = value;
    }
    void AddFloat(float value)
    {
        if (Value* slot = AddValueSlot(kFloat))
            slot->float32 = value;
    }
    void AddDouble(double value)
    {
        if (Value* slot = AddValueSlot(kDouble))
            slot->float64 = value;
    }
    void AddIntPtr(void* value)
    {
        if (Value* slot = AddValueSlot(kIntPtr))
            slot->pointer = value;
    }
    void AddEnum(int value)
    {
        if (Value* slot = AddValueSlot(kEnum))
            slot->int32 = value;
    }
    // A new managed string from UTF-8 text (a null reference for null text, or while no runtime is
    // bound); the text is kept for recording handlers only and must outlive the call.
    void AddString(const char* text);
    void AddScriptingString(MonoString* text) { AddPointer(kString, text); }
    void AddObject(MonoObject* object) { AddPointer(kObject, object); }
    void AddStruct(const void* address) { AddPointer(kStruct, const_cast<void*>(address)); }
    void AddArray(MonoArray* array) { AddPointer(kArray, array); }
    void AddOutObject(MonoObject** variable) { AddPointer(kOutObject, variable); }

    // Getters by index (0 to GetCount() - 1); a boolean is true only for the byte 1.
    bool GetBooleanAt(int index) const;
    int GetIntAt(int index) const;
    long long GetInt64At(int index) const;
    unsigned long long GetUInt64At(int index) const;
    float GetFloatAt(int index) const;
    double GetDoubleAt(int index) const;
    void* GetIntPtrAt(int index) const;
    MonoString* GetStringAt(int index) const;
    MonoObject* GetObjectAt(int index) const;
    // The C text a string argument was made from; null for any other argument.
    const char* GetTextAt(int index) const;
    int GetTypeAt(int index) const;
    int GetCount() const { return m_Count; }

    // The argument pointer array as the runtime takes it.
    void** InMonoFormat() { return m_Arguments; }
    // Cuts the list down to the method's parameter count (the leading arguments stay); a method
    // with more parameters changes nothing.
    void AdjustArgumentsToMatchMethod(const ScriptingMethodMono& method);
    // Parameter count equal, and each object argument of the parameter's class or one derived
    // from it (interfaces do not count; a null object passes). Other kinds are not tested.
    bool CheckArgumentsAgainstMethod(const ScriptingMethodMono& method) const;

private:
    union Value
    {
        uint8_t boolean;
        int32_t int32;
        int64_t int64;
        uint64_t uint64;
        float float32;
        double float64;
        void* pointer;
    };
    static_assert(sizeof(Value) == 8, "the runtime reads each value from an 8-byte slot");

    // Claims the next slot for a value of that kind (cleared, the runtime pointed at it); null when
    // the list is full, after the error.
    Value* AddValueSlot(Kind kind)
    {
        if (m_Count >= kMaxArguments)
        {
            RefuseArgument();
            return nullptr;
        }
        const int index = m_Count++;
        m_Values[index].uint64 = 0;
        m_Arguments[index] = &m_Values[index];
        m_Texts[index] = nullptr;
        m_Types[index] = kind;
        return &m_Values[index];
    }
    void AddPointer(Kind kind, void* pointer)
    {
        if (AddValueSlot(kind) != nullptr)
            m_Arguments[m_Count - 1] = pointer;
    }
    static void RefuseArgument();
    // Sixteen bytes at a time: the compiler turns a plain clear of this size into a string
    // instruction whose start-up costs more than the managed call it prepares.
    void ClearArgumentPointers()
    {
        using Block = long long __attribute__((vector_size(16)));
        static_assert(sizeof(m_Arguments) == 6 * sizeof(Block), "the clear below covers every pointer");
        const Block zero = {0, 0};
        char* const bytes = reinterpret_cast<char*>(m_Arguments);
        std::memcpy(bytes, &zero, sizeof(Block));
        std::memcpy(bytes + 16, &zero, sizeof(Block));
        std::memcpy(bytes + 32, &zero, sizeof(Block));
        std::memcpy(bytes + 48, &zero, sizeof(Block));
        std::memcpy(bytes + 64, &zero, sizeof(Block));
        std::memcpy(bytes + 80, &zero, sizeof(Block));
    }

    Value m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    const char* m_Texts[kMaxArguments];
    int32_t m_Types[kMaxArguments];
    int32_t m_Count = 0;
};
