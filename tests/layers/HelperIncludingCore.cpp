// Not compiled: the layer check must refuse this file as a source of the hosts helper.
#include "core/HostEntry.h"
#include "helper/HostsBlock.h"
