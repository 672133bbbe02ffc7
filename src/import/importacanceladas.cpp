/*
 * Imports one line of cancelled or lost notes. It finds the declarant and checks the fields in a
 * fixed order. It logs and skips a note whose taxpayer has a no-movement statement for its period,
 * and otherwise writes the NFANULADA row keyed by taxpayer, series and number. PosicoesNFAnulada
 * holds the single layout difference, so InsereNFAnulada20 only gathers fields, binds parameters
 * and hands the write to TGravacaoLinha. The msgImpNFA texts are the log, warning and question
 * strings used on the way.
 */
#include "importacanceladas.h"
#include "foundation/support/sessao.h"
#include "convencoesimportacao.h"
#include "documents/nfanuladasregras.h"
#include "foundation/db/query.h"
#include "foundation/records/templatebd.h"
#include "foundation/support/formats.h"
#include "foundation/support/globais.h"
#include "importacao.h"
#include "validadoresimportacao.h"

namespace msgImpNFA {
const QString Tabela = QStringLiteral("NFANULADA");
const QString Declarante = QStringLiteral(" CNPJ/CPF do Declarante inválido!");
const QString Serie = QStringLiteral(" Série da nota fiscal inválida!");
const QString Numero = QStringLiteral(" Nº da nota fiscal inválido!");
const QString Tipo = QStringLiteral(" Tipo de anulação inválido!");
const QString Data = QStringLiteral(" Data do cancelamento ou extravio inválida!");
const QString SemMovimento = QStringLiteral(
    " ] - [NFANULADA] O Contribuinte possui Declaração Sem Movimento para o periodo de Emissão da Nota.");
const QString Ignorada = QStringLiteral(" ] - [NFANULADA] Atualização da nota ignorada pelo usuário.");
const QString Pergunta = QStringLiteral("Deseja Atualizar a Nota Fiscal Anulada Número: ");
const QString InicioInscricaoNaoCadastrada = QStringLiteral("Contribuinte com Inscrição ");
const QString Abortada = QStringLiteral("Operation aborted");
} // namespace msgImpNFA

TPosicoesNFAnulada PosicoesNFAnulada(bool layout1704) {
    return layout1704 ? TPosicoesNFAnulada{6, 7, 8} : TPosicoesNFAnulada{5, 6, 7};
}

// Taxpayer, series and number sit at fields 2, 3 and 4 in every layout; only the kind and date
// positions come from p. The first failed check is returned, so a line with both a bad number and
// a bad date reports field 4.
TVerificacao VerificaNFAnulada(const TCamposNFAnulada &c, const TPosicoesNFAnulada &p) {
    using namespace msgImpNFA;
    if (c.contribuinte.trimmed().isEmpty()) return TFalhaCampo{2, QStringLiteral("CAD_CNPJCPF"), Declarante};
    if (c.serie.trimmed().isEmpty()) return TFalhaCampo{3, QStringLiteral("NFA_SERIE"), Serie};
    if (!InteiroNaoZero(c.numero)) return TFalhaCampo{4, QStringLiteral("NFA_NUMERONF"), Numero};
    const QString tipo = c.tipo.trimmed().toUpper();
    // The kind is compared trimmed and upper-cased, so its case and surrounding blanks do not
    // matter.
    if (tipo != CANCELADA && tipo != EXTRAVIADA) return TFalhaCampo{p.tipo, QStringLiteral("NFA_TIPOANULACAO"), Tipo};
    QDateTime d;
    // An all-blank date fails here without reaching TryStrToDateTime.
    if (c.data.trimmed().isEmpty() || !Formats::TryStrToDateTime(c.data, d))
        return TFalhaCampo{p.data, QStringLiteral("NFA_DTANULACAO"), Data};
    return std::nullopt;
}

// Example: for "1234" the text reads: Contribuinte com Inscrição "1234", não está cadastrado!
QString InscricaoNaoCadastrada(const QString &contribuinte) {
    return msgImpNFA::InicioInscricaoNaoCadastrada + QLatin1Char('"') + contribuinte + QStringLiteral("\", não está cadastrado!");
}

void InsereNFAnulada20(TLinhaImportacao &l) {
    using namespace msgImpNFA;
    const TPosicoesNFAnulada p = PosicoesNFAnulada(l.Layout1704());
    QString contribuinte = DeclaranteLinha(l);
    // In the old layout field 2 is a registration: one that no taxpayer has stops the line.
    if (l.Layout1704() && contribuinte.trimmed().size() < 11) {
        // The warning is queued for the run before the line fails with the abort text at field 0
        // and no column.
        l.Run().Avisa(InscricaoNaoCadastrada(contribuinte));
        Falha(l, TFalhaCampo{0, QString(), Abortada});
    }
    // The cut form is the one that is checked, searched for a statement and stored as the key.
    contribuinte = CorteImportacao(Tabela, QStringLiteral("CAD_CNPJCPF"), contribuinte);
    const TCamposNFAnulada c{contribuinte, l.Campo(3), l.Campo(4), l.Campo(p.tipo), l.Campo(p.data)};
    if (const TVerificacao f = VerificaNFAnulada(c, p)) Falha(l, *f);
    // Such a note is logged and counted in SemMovimento, not in Ignorados, and nothing is written
    // for it.
    if (DeclaracaoNoMes(l.Run(), contribuinte, c.data)) {
        l.Run().Registra(l.Prefixo() + SemMovimento);
        ++l.Run().Contadores().SemMovimento;
        return;
    }
    // Marking each column before its conversion lets an error from the cut or the integer
    // conversion name that column.
    l.Marca(3, QStringLiteral("NFA_SERIE"));
    // Example: series " a " is stored as key "A"; the check above only refused an all-blank
    // series.
    const QString serie = CorteImportacao(Tabela, QStringLiteral("NFA_SERIE"), c.serie.trimmed().toUpper());
    l.Marca(4, QStringLiteral("NFA_NUMERONF"));
    const int numero = InteiroImportacao(c.numero);

    // A stored note keeps its protocol: the import does not undo its
    // transmission. Its row version goes on, as for any change.
    TGravacaoLinha g(l, Tabela,
                     {{QStringLiteral("CAD_CNPJCPF"), contribuinte},
                      {QStringLiteral("NFA_SERIE"), serie},
                      {QStringLiteral("NFA_NUMERONF"), numero}},
                     QStringLiteral("UPDATE NFANULADA SET  USU_CODIGO = :USU_CODIGO, NFA_TIPOANULACAO ="
                                    " :NFA_TIPOANULACAO, NFA_DTANULACAO = :NFA_DTANULACAO, NFA_OBSERVACAO ="
                                    " :NFA_OBSERVACAO, ") + SqlTemplate::AvancaVersao() +
                         QStringLiteral(" WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND NFA_SERIE ="
                                    " :NFA_SERIE AND NFA_NUMERONF = :NFA_NUMERONF"),
                     QStringLiteral("INSERT INTO NFANULADA (CAD_CNPJCPF, USU_CODIGO, NFA_SERIE, NFA_NUMERONF,"
                                    " NFA_TIPOANULACAO, NFA_DTANULACAO, NFA_OBSERVACAO, PTL_PROTOCOLORECEB,"
                                    " BD_INTREF)VALUES( :CAD_CNPJCPF, :USU_CODIGO, :NFA_SERIE, :NFA_NUMERONF,"
                                    " :NFA_TIPOANULACAO, :NFA_DTANULACAO, :NFA_OBSERVACAO, ' ' , 0)"));
    // The parameters bound here serve whichever of the two statements runs; a new row gets a blank
    // protocol and BD_INTREF 0.
    TQuery &q = g.Comando();
    q.ParamByName(QStringLiteral("USU_CODIGO"), l.Run().Sessao().CodUsuario);
    // Kind, date and observation are read again at the layout's positions through TextoCampo and
    // DataCampo, not taken from c.
    q.ParamByName(QStringLiteral("NFA_TIPOANULACAO"), TextoCampo(l, p.tipo, Tabela, QStringLiteral("NFA_TIPOANULACAO")));
    q.ParamByName(QStringLiteral("NFA_DTANULACAO"), DataCampo(l, p.data, QStringLiteral("NFA_DTANULACAO")));
    q.ParamByName(QStringLiteral("NFA_OBSERVACAO"), TextoCampo(l, p.observacao, Tabela, QStringLiteral("NFA_OBSERVACAO")));
    // The question names the number, then the series, as raw fields 4 and 3; a declined update
    // logs the Ignorada text.
    g.GravaAposPergunta(PerguntaAtualizaNota(Pergunta, l.Campo(4), l.Campo(3)), Ignorada);
}
