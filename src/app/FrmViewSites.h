#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QListWidget;
class QPushButton;

namespace velocitor {

class FrmMain;

// The site list: the stored host names in alphabetical order (ignoring case), with Delete
// and Verify for the selected one. Modal over the main window.
class FrmViewSites : public QDialog {
    Q_OBJECT

public:
    explicit FrmViewSites(FrmMain& frmMain);
    ~FrmViewSites() override;

    // Fills the list from the host database; the constructor runs it.
    void Form_Load();
    void CmdDelete_Click();
    void CmdVerify_Click();
    void CmdReturn_Click();

    // The stored name of each item, in list order, as the bytes of the database.
    std::string ListItem(int index) const;
    int ListCount() const;
    // The selected item, or -1.
    int ListIndex() const;
    void SetListIndex(int index);

    QLabel* Label1;
    QListWidget* LstViewSites;
    QLabel* Label2;
    QPushButton* CmdDelete;
    QPushButton* CmdVerify;
    QPushButton* CmdReturn;

private:
    // Inserts after any equal items, at the place that ignores letter case.
    void AddSortedItem(const std::string& name);
    // The selected index; with nothing selected, the given message and -1.
    int SelectedOrTell(const char* noSelectionMessage);

    FrmMain& frmMain_;
};

} // namespace velocitor
