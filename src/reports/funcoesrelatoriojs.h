#pragma once
#include <QDateTime>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <optional>

// The report functions as seen by the script engine: each call runs the
// plain function and turns its error into a script error, so the report's
// code stops with the message.
class TFuncoesRelatorioJS : public QObject {
    Q_OBJECT
public:
    explicit TFuncoesRelatorioJS(QJSEngine &engine) : QObject(&engine), m_engine(engine) {}

    Q_INVOKABLE QJSValue Arredondamento(double valor, int casas);
    Q_INVOKABLE QJSValue PegaValorPorExtenso(double valor);
    Q_INVOKABLE QJSValue RetornaMesExtenso(int mes);
    Q_INVOKABLE QJSValue FormataCNPJCPF(const QString &tipo, const QString &texto);
    Q_INVOKABLE QJSValue FormataCEP(const QString &texto);
    Q_INVOKABLE QJSValue FormataFone(const QString &numero);
    Q_INVOKABLE QJSValue FormataMinutosEmHoras(int minutos);
    Q_INVOKABLE QJSValue FormataMinutosEmHoras2(double minutos);
    Q_INVOKABLE QJSValue CalcVlrCorrigido(double saldo, double juro, double multa, const QJSValue &venc);
    Q_INVOKABLE QJSValue GetQtMesesPeriodo(const QJSValue &data, int ano, int mes);
    Q_INVOKABLE QJSValue BuscaValorCorrecao(const QString &moeda, double valor, const QJSValue &venc);
    Q_INVOKABLE QJSValue BuscaValorBancoDados(const QString &sql, const QString &campo);
    Q_INVOKABLE QJSValue BuscaMemoBancoDados(const QString &sql, const QString &campo);
    Q_INVOKABLE QJSValue GetPathApplicacaoSemBarra();
    Q_INVOKABLE QJSValue GetPathFileExists(const QString &caminho);
    Q_INVOKABLE QJSValue InputBox(const QString &titulo, const QString &pergunta, const QString &padrao);
    Q_INVOKABLE QJSValue PegaValorPorExtensoSemMoeda(double valor);
    Q_INVOKABLE QJSValue AnsiUpperCase(const QString &texto);
    Q_INVOKABLE QJSValue AnsiLowerCase(const QString &texto);
    Q_INVOKABLE QJSValue ReplaceString(const QString &completo, const QString &procura, const QString &troca);
    Q_INVOKABLE QJSValue FormataM2(const QString &m2, int unidade, int imovel, int ano);

    // A date argument: a script Date, a day count since 30/12/1899 or a
    // "dd/MM/yyyy[ hh:mm:ss]" text.
    static QDateTime dataHora(const QJSValue &v);

private:
    // dataHora, a bad value made a script error (nullopt).
    std::optional<QDateTime> dataHoraNoMotor(const QJSValue &v);
    template <typename F> QJSValue executa(F &&fn, bool naThreadDoRelatorio = false);
    QJSEngine &m_engine;
};
