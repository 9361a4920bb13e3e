// Not compiled: the layer check must refuse this file as a window: it includes an adapter.
#include "verify/FrmVerifyAll.h"
#include "platform/AresResolver.h"
