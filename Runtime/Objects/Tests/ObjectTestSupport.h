#pragma once
// Shared pieces of the object-model tests: the classes they produce and a stdout log capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/NamedObject.h"
#include "Tests/Support/LogCapture.h"

// Records what happens to test objects, in order.
extern std::vector<std::string> g_TestObjectJournal;

class TestNamedObject : public NamedObject
{
    TAVLO_DECLARE_OBJECT(TestNamedObject, NamedObject)
public:
    TestNamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~TestNamedObject() override { ThreadedCleanup(); }
    void MainThreadCleanup() override;

protected:
    void ThreadedCleanup();
};

class TestDerivedObject : public TestNamedObject
{
    TAVLO_DECLARE_OBJECT(TestDerivedObject, TestNamedObject)
public:
    TestDerivedObject(MemLabelIdentifier label, ObjectCreationMode mode) : TestNamedObject(label, mode) {}
    ~TestDerivedObject() override { ThreadedCleanup(); }

protected:
    void ThreadedCleanup();
};

class TestAbstractObject : public EditorExtension
{
    TAVLO_DECLARE_OBJECT(TestAbstractObject, EditorExtension)
public:
    TestAbstractObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

// Captures what the engine logs while it lives.
class LogOutput
{
public:
    std::string Take() { return m_Capture.Text(); }

private:
    LogCapture m_Capture;
};
