#pragma once
// A test object class deriving from an engine class, with one stored int "m_Value"; further members
// (an AwakeFromLoad override recording its calls, say) go after the base. Pair each with
// TAVLO_IMPLEMENT_CLASS and TAVLO_IMPLEMENT_OBJECT_SERIALIZE under a test class ID.
#include <cstdint>

#include "Runtime/Objects/BaseObject.h"

#define TEST_VALUE_OBJECT_CLASS(klass, base, ...)                                                                      \
    class klass : public base                                                                                          \
    {                                                                                                                  \
        TAVLO_DECLARE_OBJECT(klass, base)                                                                              \
        TAVLO_DECLARE_OBJECT_SERIALIZE()                                                                               \
    public:                                                                                                            \
        klass(MemLabelIdentifier label, ObjectCreationMode mode) : base(label, mode) {}                                \
        ~klass() override { ThreadedCleanup(); }                                                                       \
        __VA_ARGS__                                                                                                    \
        template<class TransferFunction>                                                                               \
        void Transfer(TransferFunction& transfer)                                                                      \
        {                                                                                                              \
            transfer.Transfer(m_Value, "m_Value");                                                                     \
        }                                                                                                              \
        int32_t m_Value = 0;                                                                                           \
    };

// The stored form of such a class, for writing test files.
struct StoredValue
{
    int32_t value = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
    }
};
