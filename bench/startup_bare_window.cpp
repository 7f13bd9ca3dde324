// The start-up benchmark's floor: the smallest Qt Widgets program that shows a window with a
// line of text, started the same way as lumaret (a 1280x720 window, shown once, then the event
// loop until it is ended).
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Lumaret"), &window), 0, Qt::AlignCenter);
    window.show();
    return QApplication::exec();
}
