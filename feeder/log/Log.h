#pragma once
// What a feeder component needs to log.

#include "feeder/log/LogLevel.h"
#include "feeder/log/LogMessage.h"
#include "feeder/log/MessageTarget.h"
