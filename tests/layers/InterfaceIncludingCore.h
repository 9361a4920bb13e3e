// Not compiled: the layer check must refuse this file as a platform interface.
#pragma once
#include "core/TextList.h"
