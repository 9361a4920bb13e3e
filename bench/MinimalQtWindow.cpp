// The floor of start-up: a program linked with Qt only that shows a window of the main
// window's size with one label, and waits to be ended.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Velocitor"), &window));
    window.resize(466, 208);
    window.show();
    return QApplication::exec();
}
