// The COM set-up every test of a COM object needs: the multithreaded
// apartment around each test, as the feeder and capture applications use it.
// A fixture that needs more derives from it and calls SetUp/TearDown first.
#pragma once

#include "shared/ComScope.h"

#include <gtest/gtest.h>

#include <optional>

class ComTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_com.emplace();
        ASSERT_TRUE(SUCCEEDED(m_com->Result()));
    }
    void TearDown() override { m_com.reset(); }

private:
    std::optional<sharedvideo::ComScope> m_com;
};
