#pragma once
// Brings the runtime up for one test as the player does (main thread recorded, memory manager,
// file system, ordered initialisers, asynchronous reads) and takes it down again afterwards.
#include <gtest/gtest.h>

class RuntimeStartupTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
