// Not compiled: the layer check must refuse this file as a window: it includes the other
// window of its folder.
#include "import/FrmImportIE.h"
#include "import/FrmImportNetscape.h"
