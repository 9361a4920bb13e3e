// Not compiled: the layer check must refuse this file as a source of the start-up.
#include "core/HostDatabase.h"
#include "platform/QtNotifyIcon.h"
#include "platform/SystemHostsFile.h"
#include "startup/EndSignals.h"
