#pragma once
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariant>

// Record states shared by record objects, data-access objects and windows.
enum TTipoAcao { ta_Inserindo = 0, ta_Alterando, ta_Consultando, ta_Excluindo, ta_Done, ta_Cancelando, ta_ExclusaoDetalhe };
QString TipoAcaoNome(TTipoAcao t);

// One report parameter: field name, type name, value.
struct TParametros {
    QString Campo;
    QString Tipo;
    QVariant Valor;
};

struct TEntidade {
    int Codigo = 0;
};

// Process-wide state of the running program.
extern QMutex SecaoLogExcecao;
// Read by other code, changed by none.
extern const unsigned char TipoModulo;
extern const bool UsaModuloNovo;
extern const QString EmailRelatorio;
extern const QString MascaraCampoFiltro;
extern const TEntidade EntidadeAtual;
extern const bool LogSemLimite;
extern const bool LogDesativado;

// The module number this program works for.
constexpr int NumeroModulo = 6;
