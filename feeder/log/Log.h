#pragma once
// What a feeder component needs to log.

#include "LogLevel.h"
#include "LogMessage.h"
#include "MessageTarget.h"
