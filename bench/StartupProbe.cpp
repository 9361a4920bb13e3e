// One start of the program to its first painted window, for the start-up benchmark:
//   velocitor_startup_probe main DRIVE_C   the main window on the database in DRIVE_C
//   velocitor_startup_probe floor          a plain Qt window of the same size with text
// It ends as soon as the window has been painted once.
#include "app/AppContext.h"
#include "app/FrmMain.h"
#include "platform/AresResolver.h"
#include "platform/PosixFileSystem.h"
#include "platform/QtMessageBox.h"
#include "platform/QtNotifyIcon.h"
#include "platform/Settings.h"
#include "platform/WindowsPaths.h"
#include "ui/Look.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

// Quits the event loop once the watched window has been painted.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "main") == 0 && argc < 3)) {
        return 2;
    }
    Q_INIT_RESOURCE(assets);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velocitor"));
    FirstPaint firstPaint;

    if (std::strcmp(argv[1], "floor") == 0) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Velocitor"), &window));
        window.resize(466, 208);
        window.installEventFilter(&firstPaint);
        window.show();
        return QApplication::exec();
    }

    using namespace velocitor;
    Settings settings = DefaultSettings();
    settings.driveC = argv[2];
    QtMessageBox messageBox;
    WindowsPaths paths(settings);
    PosixFileSystem fileSystem;
    AresResolver resolver(settings);
    QtNotifyIconFactory notifyIcons(ProgramIcon());
    AppContext context{settings, messageBox, resolver, fileSystem, paths, notifyIcons, ""};
    FrmMain frmMain(context);
    messageBox.SetParent(&frmMain);
    frmMain.installEventFilter(&firstPaint);
    frmMain.Form_Load();
    return QApplication::exec();
}
