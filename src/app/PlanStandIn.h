// Until the core sets a plan itself: the operation list becomes `operations`
// and the path's colours are those of applying it, in order, to the initial colours.
#pragma once

#include "model/WorkingState.h"

namespace pigmenta {
void setOperations(WorkingState& state, Lista_operazioni operations);
}
