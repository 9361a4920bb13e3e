// Not compiled: the layer check must refuse this file as a source of an adapter.
#include "core/TextList.h"
#include "platform/PosixFileSystem.h"
#include "text/TextCase.h"
