// Not compiled: the layer check must refuse this file as the switchboard: it may include
// every window, but no adapter.
#include "app/FrmMain.h"
#include "platform/QtMessageBox.h"
#include "verify/FrmVerifyAll.h"
