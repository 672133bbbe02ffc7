#include "aplicacao.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/excecao.h"
#include "foundation/logerro.h"
#include "foundation/support/prompt.h"
#include <QLibraryInfo>
#include <QHash>
#include <QTranslator>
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
} // namespace

bool TAplicacao::PreparaJanelas() {
    // The desktop's dialogs would speak the desktop's language.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication::setWindowIcon(IconePrograma());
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
