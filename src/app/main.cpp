#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("|::.. Sistema Zenvo "));
    return 0;
}
