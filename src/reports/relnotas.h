#pragma once
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class TQuery;

// The queries and shared rules of the fixed reports on notes: each query is
// a function of the window's criteria, its text plus the values it binds.

struct TConsultaRel {
    QStringList linhas;
    QList<QPair<QString, QVariant>> parametros;
    QString Texto() const { return linhas.join('\n'); }
    QVariant Parametro(const QString &nome) const;
    // Puts the text and the values into the query (closed first).
    void Aplica(TQuery &q) const;
};

// The radio group " Tipo de notas fiscais ", in its order.
enum class TTipoNotas { Complementares = 0, Normais = 1, Todas = 2 };

struct TCriteriosNotas {
    QString contribuinte;   // the taxpayer frame's number; empty: every taxpayer
    QString parte;          // the taker (issued) or provider (received); empty: any
    QDate inicio, fim;
    TTipoNotas tipo = TTipoNotas::Todas;
};

TConsultaRel SqlNFAnuladas(const TCriteriosNotas &c);
TConsultaRel SqlNFEmitidas(const TCriteriosNotas &c);
// The items of one issued note: CAD_CNPJCPF, NFE_NUMERONF, NFE_SERIE.
TConsultaRel SqlNFEmitidasItens(const QString &contribuinte, int numero, const QString &serie);
TConsultaRel SqlNFRecebidas(const TCriteriosNotas &c);
// The items of one received note: CAD_CNPJCPF, PDT_CNPJCPF, NFR_SERIE, NFR_NUMERONF.
TConsultaRel SqlNFRecebidasItens(const QString &contribuinte, const QString &prestador, const QString &serie,
                                 int numero);
TConsultaRel SqlResumoEmitidas(const TCriteriosNotas &c);
TConsultaRel SqlResumoRecebidas(const TCriteriosNotas &c);

// The header data every fixed report fills.
inline const QString kPrefixoSistema = QStringLiteral("Vardo-Mensal Versão: ");
QString TrazUltimaVersao();
QString TrazEmpresa();

// The party-number rule of the layouts: the stored number has no mask; one
// longer than 11 characters is a CNPJ, exactly 11 a CPF, shorter a foreign
// (DUNS) number. With an empty duns label only the first two cases exist.
struct TRotulosParte {
    QString cnpj, cpf, duns;
};
QString MascaraParte(const QString &numero, bool tresCasos = true);
QString RotuloParte(const QString &numero, const TRotulosParte &rotulos);

// A registration of any type by its number (trimmed): its name, or nullopt
// when the number is not registered.
std::optional<QString> NomeCadastro(const QString &numero);
inline const QString MsgContribuinteNaoLocalizado = QStringLiteral("Contribuinte não localizado");
// The search dialog on every registration; false when cancelled.
bool ProcuraCadastro(QString &numero, QString &nome);

// The first day of the current month and today, the windows' default period.
QPair<QDate, QDate> PeriodoPadrao(const QDate &hoje = QDate::currentDate());

// Messages and titles of the note reports.
namespace TextosRelNotas {
inline const QString SemAnuladas = QStringLiteral("Nenhuma nota fiscal anulada encontrada para esse período");
inline const QString SemEmitidas = QStringLiteral("Nenhuma emissão de NF não localizada nesse período");
inline const QString SemRecebidas = QStringLiteral("Nenhuma Nota Fiscal recebida nesse período");
inline const QString SemResumo = QStringLiteral("Não existe nenhum dado com este Contribuinte");
inline const QString TituloResumoEmitidas =
    QStringLiteral("|::.. Resumo NF emitida por situação tributária e contribuinte");
inline const QString TituloResumoRecebidas =
    QStringLiteral("|::.. Resumo NF recebida por situação tributária e contribuinte");
QString TituloEmitidas(const QDate &inicio, const QDate &fim);
QString TituloRecebidas(const QDate &inicio, const QDate &fim);
} // namespace TextosRelNotas
