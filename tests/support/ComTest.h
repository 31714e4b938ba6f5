// The COM set-up every test of a COM object needs: the multithreaded
// apartment around each test, as the feeder and capture applications use it.
// A fixture that needs more derives from it and calls SetUp/TearDown first.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

class ComTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};
