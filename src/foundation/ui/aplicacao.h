#pragma once
#include <QApplication>
#include <exception>

// The program's application object. Every exception that leaves an event
// handler ends here and goes to the connection module's error handling:
// no exception crosses the event loop.
class TAplicacao : public QApplication {
    Q_OBJECT
public:
    TAplicacao(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Shows and records one unhandled exception (silent aborts excepted).
    static void TrataExcecao(const std::exception &e);
};
