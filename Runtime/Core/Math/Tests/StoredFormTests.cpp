/*
 * Fixes the serialized form of the math value types: the bytes they write and read, and the field
 * names and sizes in their type trees. FloatBytes builds the expected bytes without the transfer
 * code, so a mistake made alike in writing and reading still shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Tests/TestTransfer.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"

namespace
{
// Copies each float's bytes as they lie in memory; swap reverses each group of four, giving the
// opposite byte order. An empty list gives an empty vector.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values, bool swap = false)
{
    std::vector<uint8_t> bytes;
    for (float value : values)
    {
        uint8_t b[4];
        memcpy(b, &value, 4);
        if (swap)
            bytes.insert(bytes.end(), {b[3], b[2], b[1], b[0]});
        else
            bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

// Writes value in both byte orders, compares with its fields' floats in stored order, reads each back.
template<class T>
void CheckStoredForm(T value, std::initializer_list<float> stored)
{
    EXPECT_EQ(FloatBytes(stored), WriteStreamed(value));
    EXPECT_EQ(FloatBytes(stored, true), WriteStreamed<true>(value));
    T plain{}, swapped{};
    size_t consumed = 0;
    EXPECT_TRUE(ReadStreamed(plain, FloatBytes(stored), &consumed));
    // Four bytes a float and nothing more: an AABB must use up exactly 24, with no padding or
    // length.
    EXPECT_EQ(stored.size() * 4, consumed);
    EXPECT_TRUE(ReadStreamed<true>(swapped, FloatBytes(stored, true)));
    // Compares rewritten bytes, so T needs no equality operator.
    EXPECT_EQ(WriteStreamed(value), WriteStreamed(plain));
    EXPECT_EQ(WriteStreamed(value), WriteStreamed(swapped));
}

TEST(MathStoredForm, ValueTypesStoreTheirFloatsInFieldOrder)
{
    CheckStoredForm(Vector2f(1, -2), {1, -2});
    CheckStoredForm(Vector3f(1, 2, 3.5F), {1, 2, 3.5F});
    CheckStoredForm(Vector4f(1, 2, 3, 4), {1, 2, 3, 4});
    CheckStoredForm(Quaternionf(0.1F, 0.2F, 0.3F, 0.9F), {0.1F, 0.2F, 0.3F, 0.9F});
    CheckStoredForm(ColorRGBAf(0.25F, 0.5F, 0.75F, 1), {0.25F, 0.5F, 0.75F, 1});
    CheckStoredForm(Rectf(1, 2, 30, 40), {1, 2, 30, 40});
    CheckStoredForm(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), {1, 2, 3, 4, 5, 6});
}

TEST(MathStoredForm, MatrixIsStoredRowByRowFromColumnMajorMemory)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i); // column c, row r at index r + 4c
    // The first stored row takes indices 0, 4, 8 and 12, one from each column.
    CheckStoredForm(m, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15});
    Matrix4x4f back;
    ASSERT_TRUE(ReadStreamed(back, WriteStreamed(m)));
    // Reading must put the rows back into columns: row 3, column 1 lands at 3 + 4 * 1 = 7.
    EXPECT_EQ(0, memcmp(m.m_Data, back.m_Data, sizeof(m.m_Data)));
    EXPECT_EQ(7.0F, back.Get(3, 1));
}

// Gives the type tree a root whose size is the sum of its fields: 24 + 64 = 88.
struct Holder
{
    AABB bounds;
    Matrix4x4f matrix;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(matrix, "matrix");
    }
};

TEST(MathStoredForm, TypeTreesNameTheFields)
{
    Holder holder;
    TypeTree tree;
    GenerateTypeTree(holder, tree, kNoTransferInstructionFlags);
    std::string text;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        // Nodes are expected with a parent before its children, and fields in the order of the
        // Transfer calls, so swapping two calls changes the text.
        const TypeTreeIterator it(&tree, i);
        text += std::string(it.Type()) + " " + it.Name() + " " + std::to_string(it.GetNode()->m_ByteSize) + ";";
    }
    std::string expected = "Holder Base 88;AABB bounds 24;Vector3f m_Center 12;float x 4;float y 4;float z 4;"
                           "Vector3f m_Extent 12;float x 4;float y 4;float z 4;Matrix4x4f matrix 64;";
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            expected += "float e" + std::to_string(row) + std::to_string(column) + " 4;";
    EXPECT_EQ(expected, text);
}
} // namespace
