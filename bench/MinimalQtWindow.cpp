// The floor of start-up: a program linked with Qt only that reads the hosts file named by its
// argument into lines (the least a start must do with it), then shows a window of the main
// window's size with one label, and waits to be ended.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::string> lines;
    if (const int fd = argc > 1 ? ::open(argv[1], O_RDONLY | O_CLOEXEC) : -1; fd >= 0) {
        // One read of the whole file into room made once, as the load of the bench does.
        struct stat st {};
        ::fstat(fd, &st);
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        for (ssize_t n;
             done < text.size() && (n = ::read(fd, text.data() + done, text.size() - done)) > 0;) {
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        text.resize(done);
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.emplace_back(text, start, end - start);
        }
    }
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Velocitor: %1 lines").arg(lines.size()), &window));
    window.resize(466, 208);
    window.show();
    return QApplication::exec();
}
