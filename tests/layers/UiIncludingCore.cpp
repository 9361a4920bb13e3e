// Not compiled: the layer check must refuse this file as a source of the window kit.
#include "core/HostDatabase.h"
#include "platform/MessageBox.h"
#include "ui/Controls.h"
