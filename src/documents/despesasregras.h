#pragma once
#include <QString>
#include <optional>

class TConexao;

// Messages of the yearly economic information window.
namespace msgDEA {
extern const QString ObrigContribuinte, ObrigAno, JaCadastrado, SoClientes, EmissorNaoCadastrado, AlterarTransmitido,
    ExcluirTransmitido, DescartaDigitados;
}

// The lowest year the year box keeps once it holds four digits: a value
// being typed (175) stays, a whole year below it (1750) is raised.
int PisoAno(int ano);

enum class TFocoDEA { Nenhum, Contribuinte, Ano };

struct TFalhaDEA {
    int verificacao = 0;   // 1..3 in the window's order
    QString mensagem;
    TFocoDEA foco = TFocoDEA::Nenhum;
};
// The save checks in their order (the duplicate only for a new row); the
// first failing one, or none.
std::optional<TFalhaDEA> VerificaGravacaoAnual(const QString &contribuinte, const QString &ano, bool inserindo,
                                               TConexao *db = nullptr);

// The stored row's protocol (trimmed; empty when not transmitted), or
// nullopt when the taxpayer has no row for the year.
std::optional<QString> ProtocoloAnual(const QString &contribuinte, int ano, TConexao *db = nullptr);
