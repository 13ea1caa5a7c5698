// The process-wide state that settings.cpp refers to, for the check program.
#include "frontend/front_state.h"

FrontState frontState;
RunState runState;
