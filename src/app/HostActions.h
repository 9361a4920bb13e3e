#pragma once

namespace velocitor {

class FrmMain;

// Enables the main window's controls again after the Go action, in their fixed order.
void EnableMainControls(FrmMain& frmMain);

} // namespace velocitor
