#include "aplicacao.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/excecao.h"
#include "foundation/logerro.h"
#include "foundation/support/prompt.h"
#include <QLibraryInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>
#include <QHash>
#include <QTranslator>
#include <algorithm>
#include <stdexcept>

TAplicacao::TAplicacao(int &argc, char **argv) : QApplication(argc, argv) { PreparaJanelas(); }

QIcon TAplicacao::IconePrograma() { return QIcon(QStringLiteral(":/ui/icones/vardomensal.svg")); }

namespace {
// Texts Qt shows that its Portuguese catalogue leaves in English (the file
// dialog's type column).
class TTraducoesFaltantes : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *contexto, const char *texto, const char *, int) const override {
        static const QHash<QByteArray, QString> faltantes = {
            {"QFileSystemModel|Folder", QStringLiteral("Pasta")},
            {"QFileSystemModel|File", QStringLiteral("Arquivo")},
            {"QFileSystemModel|%1 File", QStringLiteral("Arquivo %1")},
            {"QFileSystemModel|Drive", QStringLiteral("Unidade")},
            {"QAbstractFileIconProvider|Folder", QStringLiteral("Pasta")},
            {"QAbstractFileIconProvider|File", QStringLiteral("Arquivo")},
            {"QAbstractFileIconProvider|%1 File", QStringLiteral("Arquivo %1")},
            {"QAbstractFileIconProvider|Drive", QStringLiteral("Unidade")},
        };
        return faltantes.value(QByteArray(contexto) + '|' + texto);
    }
};
// A box with a mask and nothing typed in it takes what is typed from its
// first place, wherever the focus or a click left the cursor (else the
// digits typed into a freshly opened window would be lost at the mask's end).
bool mascaraVazia(const QLineEdit *l) {
    if (l->inputMask().isEmpty() || l->isReadOnly()) return false;
    const QString t = l->text();
    return std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

class TInicioMascara : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonRelease) {
            if (auto *l = qobject_cast<QLineEdit *>(o); l && mascaraVazia(l)) {
                QTimer::singleShot(0, l, [l] {
                    if (mascaraVazia(l) && l->hasFocus() && !l->hasSelectedText()) l->setCursorPosition(0);
                });
            }
        }
        return false;
    }
};

// A box shows the start of its text unless the user is typing in it: a name
// looked up from a code, loaded with a record or typed and left reads
// "PRESTADORA DE..." rather than "...ERVIÇOS LTDA", which hides which name it
// is. The cursor of the box being typed in is never moved.
void mostraInicio(QLineEdit *l) {
    if (l->isReadOnly() || !l->hasFocus()) l->setCursorPosition(0);
}

class TMostraInicio : public QObject {
    static constexpr const char *kVigiado = "_inicioSomenteLeitura";

public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Polish) {
            if (auto *l = qobject_cast<QLineEdit *>(o); l && !l->property(kVigiado).toBool()) {
                l->setProperty(kVigiado, true);
                mostraInicio(l);
                connect(l, &QLineEdit::textChanged, l, [l] { mostraInicio(l); });
                // A record shown again after its save sets the same text,
                // which moves the cursor to the end without a change.
                connect(l, &QLineEdit::cursorPositionChanged, l, [l] {
                    if (!l->hasFocus() && l->cursorPosition() != 0) l->setCursorPosition(0);
                }, Qt::QueuedConnection);
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Leaving for another window or a popup keeps the user's place.
            const Qt::FocusReason r = static_cast<QFocusEvent *>(e)->reason();
            if (auto *l = qobject_cast<QLineEdit *>(o); l && r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
                l->setCursorPosition(0);
        }
        return false;
    }
};

} // namespace

bool TAplicacao::PreparaJanelas() {
    // The desktop's dialogs would speak the desktop's language.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication::setWindowIcon(IconePrograma());
    static QObject *inicioMascara = nullptr;
    if (!inicioMascara) {
        inicioMascara = new TInicioMascara(qApp);
        qApp->installEventFilter(inicioMascara);
        qApp->installEventFilter(new TMostraInicio(qApp));
    }
    static QTranslator *traducoes = nullptr;
    if (traducoes) return true;
    auto *t = new QTranslator(qApp);
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QStringLiteral("qtbase_pt_BR"), pasta) && !t->load(QStringLiteral("qt_pt_BR"), pasta)) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    // Searched first; it answers only what the catalogue lacks.
    QCoreApplication::installTranslator(new TTraducoesFaltantes(qApp));
    traducoes = t;
    return true;
}

void TAplicacao::TrataExcecao(const std::exception &e) {
    if (dynamic_cast<const EAbort *>(&e)) return;
    if (TdmTemplateConexao *m = ModuloConexao()) m->ApplicationEvents1Exception(e);
    else if (CanceladaPeloUsuario(e)) prompt().information(LogErro::MensagemExcecao(e));
    else prompt().error(LogErro::MensagemExcecao(e));
}

void TrataExcecaoAtual() {
    try {
        throw;
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        TAplicacao::TrataExcecao(e);
    } catch (...) {
        TAplicacao::TrataExcecao(std::runtime_error("Erro desconhecido"));
    }
}

bool ExecutaAcao(const std::function<void()> &acao) {
    try {
        acao();
        return true;
    } catch (...) {
        TrataExcecaoAtual();
    }
    return false;
}

// The last net: the windows' own action boundaries should have caught it.
bool TAplicacao::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        TrataExcecaoAtual();
    }
    return false;
}
