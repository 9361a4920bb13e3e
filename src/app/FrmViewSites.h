#pragma once

#include "core/TextList.h"

#include <QDialog>

#include <string>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;

namespace velocitor {

class HostDatabase;
class IMessageBox;

// The site list: the stored host names in alphabetical order (ignoring case), with Delete
// and Verify for the selected one. Modal over the main window, which opens it. A switched-off
// entry shows a mark after its name; its context menu (also the Menu key and Shift+F10)
// switches the selected entry off or on again.
class FrmViewSites : public QDialog {
    Q_OBJECT

public:
    FrmViewSites(HostDatabase& database, IMessageBox& messageBox, QWidget* parent = nullptr);
    ~FrmViewSites() override;

    // Fills the list from the host database; its opener runs it before showing the window.
    void Form_Load();
    void CmdDelete_Click();
    void CmdVerify_Click();
    void CmdReturn_Click();
    // The context menu's one item: the selected entry switched off, or on again.
    void MnuSwitch_Click();

    // The stored name of each item, in list order, as the bytes of the database.
    std::string ListItem(int index) const;
    int ListCount() const;
    // The selected item, or -1.
    int ListIndex() const;
    void SetListIndex(int index);
    // Whether the item at index shows a switched-off entry.
    bool ListItemOff(int index) const;

    QLabel* Label1;
    QListWidget* LstViewSites;
    QLabel* Label2;
    QPushButton* CmdDelete;
    QPushButton* CmdVerify;
    QPushButton* CmdReturn;
    QMenu* EntryMenu;
    QAction* MnuSwitch;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    // The context menu for the selected item, at a point on the screen (none without one).
    void PopUpEntryMenu(const QPoint& globalPos);
    // The selected index; with nothing selected, the given message and -1.
    int SelectedOrTell(const char* noSelectionMessage);

    HostDatabase& database_;
    IMessageBox& messageBox_;
};

} // namespace velocitor
