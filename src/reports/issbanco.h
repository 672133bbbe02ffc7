#pragma once
#include <QList>
#include <QString>

class TConexao;

// The bank ISS entry: a bank taxpayer's revenue per account of the bank
// chart of accounts for one month, with the ISS of each account. Amounts
// are held in cents (the rate in hundredths of a percent).
namespace IssBanco {

inline const QString MsgSelecione = QStringLiteral("Selecione um Contribuinte !");
inline const QString PerguntaFinalizar =
    QStringLiteral("Deseja finalizar esse lançamento? Depois de finalizado ele não pode ser mais alterado.");
inline const QString TituloFinalizar = QStringLiteral("Finalizando lançamento.");
inline const QString MsgProblemas = QStringLiteral("Problemas ao gravar dados!");

struct TLinha {
    QString Conta, Descricao;
    qint64 Receita = 0, Aliquota = 0, Iss = 0;
};

class TEntrada {
public:
    QString Contribuinte;   // the CNPJ box's text when it was left
    int Ano = 0, Mes = 0;
    QList<TLinha> Linhas;
    bool Editavel = true;   // revenue, rate and ISS; account and description never
    bool Travado = false;   // set by Finalizar for the window's life

    // The window's caption for the frame's name.
    static QString Titulo(const QString &nome);
    // "Avançar": the message when no taxpayer is chosen, else empty.
    QString Avancar() const;

    // "Lançar": the month's stored rows by account, each with its account's
    // description; none stored: every account of the chart (inactive ones
    // too) with zero amounts, editable unless finished before.
    void Lancar(int ano, int mes, TConexao *db = nullptr);
    // A revenue or rate change recomputes the row's ISS.
    void SetReceita(int linha, qint64 centavos);
    void SetAliquota(int linha, qint64 centesimos);
    // The month's ISS total.
    qint64 SomaTotal() const;
    // Writes every row (insert or update by its key) in one transaction;
    // false with the message to show (MsgProblemas, CR LF, the error) when
    // it failed and was rolled back. The amounts are locked either way.
    bool Finalizar(QString &erro, TConexao *db = nullptr);
};

} // namespace IssBanco
