// The immediate-mode matrix stack: push forms, bounds with their messages, and multiplication.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Renderers/MatrixStack.h"
#include "Tests/Support/LogCapture.h"

namespace
{
Matrix4x4f MatrixStackTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Compares exactly, without a tolerance, which suits matrices that the stack stores and hands back
// without computing on them.
bool MatrixStackSame(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

std::string MatrixStackFirstLine(const LogCapture& log, size_t i)
{
    const std::string text = log.Lines().at(i).text;
    // Keeps the text before the first line break, or all of it if there is none.
    return text.substr(0, text.find('\n'));
}

class MatrixStackTest : public LogCaptureTest
{
};

TEST_F(MatrixStackTest, PushOfAMatrixMakesItTheTopAgainAtTheMatchingPop)
{
    const Matrix4x4f a = MatrixStackTranslation(1, 2, 3);
    const Matrix4x4f b = MatrixStackTranslation(-4, 5, 0.5F);
    MatrixStack stack;
    // Writes a into slot 0, the current top, and then raises the depth from 1 to 2.
    stack.Push(a);
    // The slot above the written one is not written: the top is still the old (identity) content.
    EXPECT_EQ(2, stack.GetDepth());
    EXPECT_TRUE(MatrixStackSame(a, stack.GetMatrix4x4f(0)));
    stack.Push(b);
    EXPECT_TRUE(MatrixStackSame(b, stack.GetMatrix4x4f(1)));
    stack.Pop();
    // The depth falls from 3 to 2, which makes slot 1 the top again, and that is where b was
    // written.
    EXPECT_TRUE(MatrixStackSame(b, stack.GetMatrix()));
    stack.Pop();
    EXPECT_TRUE(MatrixStackSame(a, stack.GetMatrix()));
    EXPECT_EQ(0u, m_Log.Count());
    // The last matrix cannot be popped: the call logs an error and leaves depth and content as
    // they were.
    stack.Pop();
    EXPECT_EQ(1, stack.GetDepth());
    EXPECT_TRUE(MatrixStackSame(a, stack.GetMatrix()));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_EQ("Matrix stack empty", MatrixStackFirstLine(m_Log, 0));
}

TEST_F(MatrixStackTest, BothPushFormsStopAtSixteenWithTheMessage)
{
    for (int form = 0; form < 2; ++form)
    {
        m_Log.Clear();
        MatrixStack stack;
        // The stack starts at depth 1, so fifteen pushes fill it to 16 without a message.
        for (int i = 1; i <= 15; ++i)
        {
            const Matrix4x4f m = MatrixStackTranslation(float(i), 0, 0);
            if (form == 0)
            {
                stack.Push();
                stack.SetMatrix(m);
            }
            else
            {
                stack.Push(m);
            }
        }
        EXPECT_EQ(16, stack.GetDepth()) << form;
        EXPECT_EQ(0u, m_Log.Count()) << form;
        // A copy, so that it still holds the old top after the push that is refused.
        const Matrix4x4f before = stack.GetMatrix();
        if (form == 0)
            stack.Push();
        else
            stack.Push(MatrixStackTranslation(99, 0, 0));
        EXPECT_EQ(16, stack.GetDepth()) << form;
        EXPECT_TRUE(MatrixStackSame(before, stack.GetMatrix())) << form;
        // Push then set leaves matrix i in slot i; the matrix form writes it one slot lower.
        EXPECT_TRUE(MatrixStackSame(MatrixStackTranslation(form == 0 ? 14.0F : 15.0F, 0, 0), stack.GetMatrix4x4f(14)))
            << form;
        ASSERT_EQ(1u, m_Log.Count()) << form;
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
        EXPECT_EQ("Matrix stack full depth reached", MatrixStackFirstLine(m_Log, 0)) << form;
    }
}

TEST_F(MatrixStackTest, MultiplicationAppliesTheArgumentFirstAndPopRestores)
{
    const Matrix4x4f t = MatrixStackTranslation(10, 0, 0);
    Matrix4x4f s;
    s.SetScale(Vector3f(2, 3, 4));
    MatrixStack stack;
    stack.SetMatrix(t);
    // Pushing without an argument duplicates the top, so the multiplication below works on a copy
    // of t and slot 0 stays as it is.
    stack.Push();
    stack.MultMatrix(s);
    // Scale then translate: (1, 1, 1) goes to (12, 3, 4); the other order would give (22, 3, 4).
    const Vector3f p = stack.GetMatrix().MultiplyPoint3(Vector3f(1, 1, 1));
    EXPECT_EQ(Vector3f(12, 3, 4), p);
    stack.Pop();
    // Slot 0 was not touched by the multiplication, so the pop brings back plain t.
    EXPECT_TRUE(MatrixStackSame(t, stack.GetMatrix()));
    stack.SetCurrentIdentity();
    EXPECT_TRUE(stack.GetMatrix().IsIdentity(0));
    // Leaves t in slot 0 at depth 2, so Reset has to overwrite that slot as well as lower the
    // depth.
    stack.Push(t);
    stack.Reset();
    EXPECT_EQ(1, stack.GetDepth());
    EXPECT_TRUE(stack.GetMatrix().IsIdentity(0));
}

// These stacks are shared by the whole process, so the test also relies on code that ran earlier
// having left them at depth 1 with an identity matrix.
TEST(MatrixStackGlobals, AreResetAtStart)
{
    for (const MatrixStack* stack :
         {&g_WorldMatrixStack, &g_ViewMatrixStack, &g_ProjectionMatrixStack, &g_WorldMatrixStackStereo[0],
          &g_WorldMatrixStackStereo[1], &g_ViewMatrixStackStereo[1], &g_ProjectionMatrixStackStereo[1]})
    {
        EXPECT_EQ(1, stack->GetDepth());
        EXPECT_TRUE(stack->GetMatrix().IsIdentity(0));
    }
}
} // namespace
