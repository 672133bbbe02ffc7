#pragma once
#include <QDate>
#include <QString>
#include <optional>

class TConexao;

// Messages of the declaration window.
namespace msgDCM {
extern const QString ObrigContribuinte, ObrigMes, ObrigAno, ObrigTipo, MovimentoPrestado, MovimentoTomado;
}

// The month's name in the month lists ("Janeiro" for 1); empty outside 1..12.
QString NomeMes(int mes);

// The first and last day of a month (leap years included); nullopt for a
// month outside 1..12 or a year the dates cannot hold.
struct TPeriodoMes {
    QDate inicio, fim;
};
std::optional<TPeriodoMes> LimitesMes(int ano, int mes);

// Issued (provided) or received (taken) notes of the taxpayer dated in the month.
bool VerificaMovimentoPrestado(const QString &cnpj, const TPeriodoMes &p, TConexao *db = nullptr);
bool VerificaMovimentoTomado(const QString &cnpj, const TPeriodoMes &p, TConexao *db = nullptr);

// Where a failed check puts the focus.
enum class TFocoDCM { Nenhum, Contribuinte, Mes, Ano };

// What the save checks read from the screen.
struct TTelaDeclaracao {
    QString contribuinte;   // number box text (digits)
    int mes = 0;            // 1..12; 0: none chosen
    QString ano;            // year box text
    bool semMovPrest = false;
    bool semMovTomad = false;
};
// The year typed, or 0 when the text is empty or not a year.
int AnoDigitado(const QString &ano);

struct TFalhaDCM {
    int verificacao = 0;   // 1..6 in the window's order
    QString mensagem;
    TFocoDCM foco = TFocoDCM::Nenhum;
};
// The save checks in their order; the first failing one, or none.
std::optional<TFalhaDCM> VerificaGravacaoDeclaracao(const TTelaDeclaracao &tela, TConexao *db = nullptr);

// The stored declaration of the taxpayer's month, as stored.
struct TDeclaracaoGravada {
    QString semMovPrestados, semMovTomados, protocolo;
};
std::optional<TDeclaracaoGravada> DeclaracaoGravada(const QString &cnpj, int ano, int mes, TConexao *db = nullptr);
