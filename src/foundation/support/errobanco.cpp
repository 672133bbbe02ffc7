#include "errobanco.h"

namespace ErroBanco {
const char *const EmUso = "A base de dados está aberta por outra cópia do sistema ou por outro programa. "
                          "Feche-a e tente novamente.";
const char *const SemBase = "A base de dados não foi encontrada. Verifique o caminho informado.";
const char *const SemBaseServidor = "A base de dados informada não existe no servidor. Verifique o nome da base "
                                    "ou crie-a no servidor.";
const char *const SemAcesso = "Acesso negado à base de dados. Verifique as permissões do arquivo e do usuário.";
const char *const Senha = "Usuário ou senha do banco de dados incorretos.";
const char *const SemServidor = "Não foi possível comunicar com o servidor do banco de dados. Verifique o "
                                "endereço, a porta e se o servidor está em execução.";
} // namespace ErroBanco

namespace {
using namespace ErroBanco;

struct TTraducao {
    const char *trecho;   // part of the engine's text, compared without case
    const char *linha;
};

// First match wins. A refused password comes before the network texts: a
// server may wrap it in "connection to server ... failed"; a denied file
// comes before the missing one, as both follow "Error while trying to open file".
const TTraducao kTabela[] = {
    {"already opened with engine instance", EmUso},
    {"Device or resource busy", EmUso},
    {"being used by another process", EmUso},
    {"Your user name and password are not defined", Senha},
    {"password authentication failed", Senha},
    {"Access denied for user", Senha},
    {"Login failed for user", Senha},
    {"ORA-01017", Senha},
    {"role \"", Senha},   // an unknown database user: 'role "x" does not exist'
    {"Permission denied", SemAcesso},
    {"no permission for", SemAcesso},
    {"No such file or directory", SemBase},
    {"does not exist", SemBaseServidor},
    {"Unknown database", SemBaseServidor},
    {"Cannot open database", SemBaseServidor},
    {"Unable to complete network request", SemServidor},
    {"Failed to establish a connection", SemServidor},
    {"Connection refused", SemServidor},
    {"could not connect to server", SemServidor},
    {"could not translate host name", SemServidor},
    {"Can't connect to", SemServidor},
    {"Unknown MySQL server host", SemServidor},
    {"No route to host", SemServidor},
    {"Network is unreachable", SemServidor},
    {"timed out", SemServidor},
    {"ORA-12541", SemServidor},
    // libpq: a link that closed or died under a statement, a server that
    // went away; its connection failures all begin so (the causes above first)
    {"server closed the connection", SemServidor},
    {"no connection to the server", SemServidor},
    {"could not receive data from server", SemServidor},
    {"could not send data to server", SemServidor},
    {"terminating connection due to administrator command", SemServidor},
    {"Is the server running", SemServidor},
    {"connection to server", SemServidor},
    // libfbclient: a link that closed or died under a statement
    {"Error reading data from the connection", SemServidor},
    {"Error writing data to the connection", SemServidor},
};
} // namespace

QString LinhaErroBanco(const QString &textoMotor) {
    for (const TTraducao &t : kTabela)
        if (textoMotor.contains(QLatin1String(t.trecho), Qt::CaseInsensitive)) return QString::fromUtf8(t.linha);
    return {};
}

// Said once, however many layers pass the text on.
static bool jaTraduzido(const QString &texto) {
    for (const char *l : {EmUso, SemBase, SemBaseServidor, SemAcesso, Senha, SemServidor})
        if (texto.startsWith(QString::fromUtf8(l))) return true;
    return false;
}

QString TraduzErroBanco(const QString &textoMotor) {
    if (jaTraduzido(textoMotor)) return textoMotor;
    const QString linha = LinhaErroBanco(textoMotor);
    return linha.isEmpty() ? textoMotor : linha;
}

EDatabaseError ErroBancoTraduzido(const QString &textoMotor, int codigo) {
    const QString texto = TraduzErroBanco(textoMotor);
    return EDatabaseError(texto, codigo, texto == textoMotor ? QString() : textoMotor);
}
