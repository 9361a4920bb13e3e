// Not compiled: the layer check must refuse this file as a source of the commands' program.
#include "platform/AresResolver.h"
#include <QCoreApplication>
#include <iostream>
