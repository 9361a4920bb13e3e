// Not compiled: the layer check must refuse this file as a window: it shows Qt's message
// box itself instead of the one in its context.
#include "help/FrmHelp.h"

#include <QLabel>
#include <QMessageBox>
