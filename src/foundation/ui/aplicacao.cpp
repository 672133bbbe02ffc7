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

bool TAplicacao::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        TrataExcecao(e);
    } catch (...) {
        TrataExcecao(std::runtime_error("Erro desconhecido"));
    }
    return false;
}
