// Controls of the headless back end, for vev render and the tests: every role's header.
#pragma once

#include "platform/headless/dialog.h"
#include "platform/headless/host.h"
#include "platform/headless/profile.h"
#include "platform/headless/screen.h"
#include "platform/headless/sound.h"
