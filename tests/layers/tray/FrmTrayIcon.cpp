// Not compiled: the layer check must refuse this file as a window: it includes another
// window.
#include "tray/FrmTrayIcon.h"
#include "verify/FrmVerifyAll.h"
