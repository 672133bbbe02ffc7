#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include "foundation/support/excecao.h"

class QJSEngine;

// The functions the code of user-designed reports can call, with the
// category and the declaration text the designer's code toolbox shows.
struct TFuncaoRelatorio {
    QString nome;        // the name the report code calls
    QString classe;      // the function's class name
    QString categoria;   // "Desenvolvimento" or "Desenvolvimento BD"
    QString assinatura;  // the declaration text shown to the report author
};

inline const QString CategoriaDesenvolvimento = QStringLiteral("Desenvolvimento");
inline const QString CategoriaDesenvolvimentoBD = QStringLiteral("Desenvolvimento BD");

// The 21 functions in the order they are registered.
const QList<TFuncaoRelatorio> &FuncoesRelatorio();

// Puts every function into the engine's global object under its name; an
// error inside a function becomes a script error that stops the report's
// code. RemoveFuncoesRelatorio takes the same names away.
void RegistraFuncoesRelatorio(QJSEngine &engine);
void RemoveFuncoesRelatorio(QJSEngine &engine);
// Every script engine the report layer makes from now on gets the
// functions (and, after Desinstala, no longer does).
void InstalaFuncoesRelatorio();
void DesinstalaFuncoesRelatorio();

// The longest text a report function takes or builds, in characters (16 MB):
// past it the function refuses with ELimiteFuncaoRelatorio before building
// anything, and the report's code stops.
inline constexpr qsizetype LimiteTextoFuncaoRelatorio = 8 * 1024 * 1024;

// The functions the general routines do not already give, arguments in the
// order of their declaration.
// Errors raise Exception (EDatabaseError for the database ones).
class ELimiteFuncaoRelatorio : public Exception {
public:
    explicit ELimiteFuncaoRelatorio(const QString &funcao);
};

namespace FuncaoRel {
double Arredondamento(double valor, int nroCasas);
QString PegaValorPorExtenso(double valor);
QString FormataMinutosEmHoras2(double minutos);
QString CalcVlrCorrigido(double saldoReceber, double vlrJuro, double multaPerc, const QDateTime &vencimento,
                         const QDateTime &agora = QDateTime::currentDateTime());
int GetQtMesesPeriodo(const QDate &data, int ano, int mes);
// Reads the currency and index tables of the municipal finance schema; a
// database without them gives a clear error instead of an engine message.
QString BuscaValorCorrecao(const QString &moedaCorrecao, double vlrParcela, const QDate &vencimento,
                           const QDate &hoje = QDate::currentDate());
// One SELECT or WITH statement in a read-only transaction that is rolled
// back: a template's text never changes the database.
QString BuscaValorBancoDados(const QString &comandoSql, const QString &campoRetorno);
QString BuscaMemoBancoDados(const QString &comandoSql, const QString &campoRetorno);
QString GetPathApplicacaoSemBarra();
bool GetPathFileExists(const QString &caminho);
// Asks through the prompt service; the default when cancelled.
QString InputBox(const QString &titulo, const QString &pergunta, const QString &padrao);
QString PegaValorPorExtensoSemMoeda(double valor);
QString AnsiUpperCase(const QString &texto);
QString AnsiLowerCase(const QString &texto);
// The complete text first, then the text to look for, then its replacement.
QString ReplaceString(const QString &textoCompleto, const QString &procura, const QString &troca);
// The area of one valuation unit out of the "-_"-separated list of areas.
QString FormataM2(const QString &m2, int nrUnidade, int codImovel, int anoExercicio);

// The property-unit table FormataM2 reads (municipal property-tax schema).
inline const QString TabelaUnidadesImovel = QStringLiteral("UNIDADEAVALIACAO");
// The pieces of an areas text, split where "-_" follows; "-" and "_" dropped.
QStringList PedacosM2(const QString &m2);
} // namespace FuncaoRel
