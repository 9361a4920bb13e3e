// Not compiled: the layer check must accept this file as a window: its own header, a helper
// of its folder, core, the text rules, the window kit, an interface, the version and Qt.
#include "import/FrmImportNetscape.h"
#include "Version.h"
#include "core/HostDatabase.h"
#include "import/ThrottledLabel.h"
#include "platform/MessageBox.h"
#include "text/TextCase.h"
#include "ui/Controls.h"

#include <QLabel>
#include <string>
