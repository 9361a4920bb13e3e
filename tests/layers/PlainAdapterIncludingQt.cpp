// Not compiled: the layer check must refuse this file as a source of an adapter without Qt.
#include "platform/SettingsFile.h"
#include <QString>
#include <ares.h>
