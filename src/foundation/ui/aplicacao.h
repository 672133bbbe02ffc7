#pragma once
#include <QApplication>
#include <QIcon>
#include <exception>
#include <functional>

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

    // What every window shares, whatever the desktop: Qt's own texts in
    // Portuguese (also in Qt's own file dialogs, used instead of the desktop's)
    // and the program's icon. False when the translations could not be loaded.
    static bool PreparaJanelas();
    static QIcon IconePrograma();
};

// The boundary of one user action (a slot, a button, a menu entry): a silent
// abort ends it quietly, any other exception is shown and recorded through
// TrataExcecao. Nothing is thrown on into Qt's event dispatch. False when the
// action did not run to its end.
bool ExecutaAcao(const std::function<void()> &acao);

// Inside a catch block: routes the exception being handled as ExecutaAcao does.
void TrataExcecaoAtual();
