#pragma once
#include "consultarel.h"

class TConexao;

// The declaration statement of one taxpayer-month: declarant, accountant,
// the month's issued, received and cancelled notes with their totals, and
// the economic information of the year before.
namespace Extrato {

inline const QString MsgContribuinte = QStringLiteral("Obrigatório o preenchimento do campo Contribuinte!");
inline const QString MsgMes = QStringLiteral("Mês do periodo selecionado é inválido!");
inline const QString MsgAno = QStringLiteral("Ano do periodo selecionado é inválido!!");
inline const QString MsgSemContribuinte = QStringLiteral("Nenhum Contribuinte encontrado ou Contribuinte não tem CNAE!");
inline const QString SemCancelados =
    QStringLiteral("NÃO CONSTAM INFORMAÇÕES SOBRE DOCUMENTOS FISCAIS CANCELADOS/EXTRAVIADOS.");
inline const QString Titulo = QStringLiteral("DECLARAÇÃO MENSAL E ANUAL DE SERVIÇOS – Zenvo");

struct TCriterio {
    QString CnpjCpf;   // digits
    int Mes = 0;
    int Ano = 0;
};

// The "&Visualizar" checks in order; which box to focus when one fails.
enum class TCampo { Nenhum, Contribuinte, Mes, Ano };
struct TRecusa {
    QString Mensagem;
    TCampo Campo = TCampo::Nenhum;
    bool Recusado() const { return Campo != TCampo::Nenhum; }
};
TRecusa Confere(const TCriterio &c);

// The taxpayer with each accountant row: one statement per accountant;
// without any accountant, the statement once with that box empty.
TConsultaRel ConsultaMestre(const TCriterio &c);
TConsultaRel ConsultaEmitidas(const TCriterio &c);
TConsultaRel ConsultaRecebidas(const TCriterio &c);
TConsultaRel ConsultaAnuladas(const TCriterio &c);
TConsultaRel ConsultaCstEmitidas(const TCriterio &c);
TConsultaRel ConsultaCstRecebidas(const TCriterio &c);
TConsultaRel ConsultaAnual(const TCriterio &c);

// A note with its item lines (none when it has no item).
struct TNota {
    TLinhaRel Nota;
    QList<TLinhaRel> Itens;
};
// Rows of the note queries grouped per note (other party, number, series).
QList<TNota> AgrupaNotas(const QList<TLinhaRel> &linhas, bool emitidas);

struct TTotais {
    qint64 Servicos = 0;   // items' totals
    qint64 Notas = 0;      // notes' totals, once per note
    qint64 Iss = 0;        // the ISS declared (issregras' one rule)
};
TTotais Totaliza(const QList<TNota> &notas, bool emitidas);

struct TDados {
    TCriterio Criterio;
    QList<TLinhaRel> Mestres;
    QList<TNota> Emitidas, Recebidas;
    QList<TLinhaRel> Anuladas, CstEmitidas, CstRecebidas, Anual;
    QString Empresa;
    TLinhaRel SemMovimento;
};
// False when the taxpayer is not registered (nothing else read).
bool Le(const TCriterio &c, TDados &d, TConexao *db = nullptr);

// Texts in place of the empty sections; empty when the section has rows.
QString TextoEmitidas(const TDados &d);
QString TextoRecebidas(const TDados &d);
QString TextoAnuladas(const TDados &d);

} // namespace Extrato
