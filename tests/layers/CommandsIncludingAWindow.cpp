// Not compiled: the layer check must refuse this file as a source of the commands' program.
#include "app/CommandLine.h"
#include "app/FrmMain.h"
#include "core/HostsCommand.h"
#include "startup/StartUp.h"
