// Helpers shared by the kit's tests.
#pragma once

#include <gtest/gtest.h>
#include <wrl/client.h>
#include "tests/dshow/test_filters.h"
#include "tests/support/ComTest.h"

using Microsoft::WRL::ComPtr;

// The first pin of `filter` in direction `dir`.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION dir);

// A new test source (not yet in a graph) and its IBaseFilter.
ComPtr<IBaseFilter> NewTestSource(TestSource** raw = nullptr);
ComPtr<IBaseFilter> NewTestRenderer(TestRenderer** raw = nullptr);

// Live threads of this process that started in this program (the main
// thread and the kit's streaming threads; Wine's graph manager keeps pool
// threads of its own), and the process's open handles.
DWORD KitThreadCount();
DWORD HandleCount();
