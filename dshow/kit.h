// The DirectShow filter kit: include this one header.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "dshow/lock.h"
#include "dshow/unknown.h"
#include "dshow/setup.h"
#include "dshow/factory.h"
#include "dshow/createinstance.h"
#include "dshow/registration.h"
#include "dshow/mediatype.h"
#include "dshow/reftime.h"
#include "dshow/filter.h"
#include "dshow/pin.h"
#include "dshow/outputpin.h"
#include "dshow/inputpin.h"
#include "dshow/source.h"
#include "dshow/pincategory.h"
#include "dshow/renderer.h"
#include "dshow/proppage.h"
