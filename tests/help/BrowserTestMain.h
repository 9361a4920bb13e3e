#pragma once

#include "support/FakeBrowser.h"

namespace velocitor {

// The association this test executable was built with, installed before the first test.
FakeBrowser& InstalledBrowser();

} // namespace velocitor
