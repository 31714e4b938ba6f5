#pragma once
// Puts the process-wide log state back between tests: targets created by a
// test leave the table when they are destroyed; options and the repeat
// state are reset here.

#include "feeder/log/LogMessage.h"

#include <gtest/gtest.h>

class LogStateTest : public ::testing::Test
{
protected:
    void SetUp() override { resetLogState(FlattenLines); }
    void TearDown() override { resetLogState(FlattenLines); }

    static void resetLogState(std::uint32_t options)
    {
        // A unique level 0 message, folded while no target listens, forgets
        // any remembered repeat.
        static int generation = 0;
        logOptions = FoldRepeats;
        LogMessage(Fatal, "reset %d", ++generation).send();
        logOptions = options;
    }
};
