#include "aplicacao.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/excecao.h"
#include "foundation/logerro.h"
#include "foundation/prompt.h"
#include <stdexcept>

TAplicacao::TAplicacao(int &argc, char **argv) : QApplication(argc, argv) {}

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
