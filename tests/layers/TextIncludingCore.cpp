// Not compiled: the layer check must refuse this file as a source of the text rules.
#include "core/HostEntry.h"
