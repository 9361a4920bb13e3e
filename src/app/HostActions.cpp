/*
 * Switches the main window's twelve input controls back on through its public pointers, whatever
 * state each was in.
 */
#include "app/HostActions.h"

#include "app/FrmMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace velocitor {

// The window must have created its controls first, as every pointer is dereferenced. A control
// that gets disabled but isn't listed here would stay disabled.
void EnableMainControls(FrmMain& frmMain) {
    frmMain.BtnAdd->setEnabled(true);
    frmMain.BtnDelete->setEnabled(true);
    frmMain.CmdAbout->setEnabled(true);
    frmMain.CmdExecute->setEnabled(true);
    frmMain.CmdExit->setEnabled(true);
    frmMain.CmdHelp->setEnabled(true);
    frmMain.CmdImport->setEnabled(true);
    frmMain.CmdTrayIcon->setEnabled(true);
    frmMain.CmdUpdate->setEnabled(true);
    frmMain.CmdVerifyAll->setEnabled(true);
    frmMain.CmdViewSites->setEnabled(true);
    frmMain.TxtDomain->setEnabled(true);
}

} // namespace velocitor
