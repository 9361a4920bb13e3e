// Not compiled: the layer check must refuse this file as a source of core.
#include <QString>
