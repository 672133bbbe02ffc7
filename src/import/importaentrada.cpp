#include "importaentrada.h"
#include "importadores.h"
#include "convencoesimportacao.h"
#include "foundation/db/query.h"
#include "importacanceladas.h"
#include "importacao.h"
#include "importaitens.h"
#include "importaregras.h"
#include "validadoresimportacao.h"

namespace msgImpNFEntrada {
const QString Tabela = QStringLiteral("NFENTRADA");
const QString CNPJVazio = QStringLiteral(" ] - [NFENTRADA] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!");
const QString SerieVazia = QStringLiteral(" ] - [NFENTRADA] O campo NEO_SERIE [Delimitador nº 3] não pode estar em branco!");
const QString NumeroVazio = QStringLiteral(" ] - [NFENTRADA] O campo NEO_NUMERO [Delimitador nº 4] não pode estar em branco!");
const QString Ignorada = QStringLiteral(" ] - [NFENTRADA] Atualização da nota ignorada pelo usuário.");
const QString Pergunta = QStringLiteral("Deseja Atualizar a Nota Fiscal de Entrada Número: ");
} // namespace msgImpNFEntrada

// All three fields are tested independently after trimming, so one line may collect up to three
// messages, in field order.
QStringList VaziosNFEntrada(const QString &cnpj, const QString &serie, const QString &numero) {
    using namespace msgImpNFEntrada;
    QStringList r;
    if (cnpj.trimmed().isEmpty()) r << CNPJVazio;
    if (serie.trimmed().isEmpty()) r << SerieVazia;
    if (numero.trimmed().isEmpty()) r << NumeroVazio;
    return r;
}

void InsereNFEntrada20(TLinhaImportacao &l) {
    using namespace msgImpNFEntrada;
    const QStringList vazios = VaziosNFEntrada(l.Campo(2), l.Campo(3), l.Campo(4));
    if (!vazios.isEmpty()) {
        // One log line per blank field but a single ignored count.
        for (const QString &t : vazios) l.Run().Registra(l.Prefixo() + t);
        ++l.Run().Contadores().Ignorados;
        return;
    }
    // Each key field is marked just before it is converted, so an error raised there names the
    // column in hand.
    l.Marca(2, QStringLiteral("CAD_CNPJCPF"));
    // The document is normalised and then cut to the column's width, so the key and the note key
    // built from it match what the table holds.
    const QString cnpj = CorteImportacao(Tabela, QStringLiteral("CAD_CNPJCPF"), DocumentoImportacao(l.Campo(2)));
    l.Marca(3, QStringLiteral("NEO_SERIE"));
    // The series is trimmed and upper-cased before the cut, so "a1 " and "A1" name the same note.
    const QString serie = CorteImportacao(Tabela, QStringLiteral("NEO_SERIE"), l.Campo(3).trimmed().toUpper());
    l.Marca(4, QStringLiteral("NEO_NUMERO"));
    // A number that does not convert becomes 0 instead of failing the line.
    const int numero = InteiroOuZero(l.Campo(4));
    // Until the note is written its items count it refused: a line that fails keeps them off it.
    const QString chave = ChaveNFEntrada(cnpj, serie, numero);
    l.Run().DestinoNota(chave, TDestinoNota::Recusada);

    TGravacaoLinha g(l, Tabela,
                     {{QStringLiteral("CAD_CNPJCPF"), cnpj},
                      {QStringLiteral("NEO_SERIE"), serie},
                      {QStringLiteral("NEO_NUMERO"), numero}},
                     QStringLiteral("UPDATE NFENTRADA SET  NEO_DTEMISSAO = :NEO_DTEMISSAO, FPS_CODIGO = :FPS_CODIGO,"
                                    " NEO_CODCONTABIL = :NEO_CODCONTABIL, NEO_VLRESTIMADO = :NEO_VLRESTIMADO"
                                    " WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND NEO_SERIE = :NEO_SERIE"
                                    " AND NEO_NUMERO = :NEO_NUMERO"),
                     QStringLiteral("INSERT INTO NFENTRADA (CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO, NEO_DTEMISSAO,"
                                    " FPS_CODIGO, NEO_CODCONTABIL, NEO_VLRESTIMADO) VALUES( :CAD_CNPJCPF,"
                                    " :NEO_SERIE, :NEO_NUMERO, :NEO_DTEMISSAO, :FPS_CODIGO, :NEO_CODCONTABIL,"
                                    " :NEO_VLRESTIMADO)"));
    TQuery &q = g.Comando();
    q.ParamByName(QStringLiteral("NEO_DTEMISSAO"), DataCampo(l, 5, QStringLiteral("NEO_DTEMISSAO")));
    q.ParamByName(QStringLiteral("FPS_CODIGO"), InteiroOuZero(l.Le(6, QStringLiteral("FPS_CODIGO"))));
    q.ParamByName(QStringLiteral("NEO_CODCONTABIL"), TextoCampo(l, 7, Tabela, QStringLiteral("NEO_CODCONTABIL")));
    q.ParamByName(QStringLiteral("NEO_VLRESTIMADO"), NumeroCampo(l, 8, QStringLiteral("NEO_VLRESTIMADO")));
    // The question quotes fields 4 and 3 as typed, not the normalised key; the key passed last is
    // the same one just marked refused.
    g.GravaAposPergunta(PerguntaAtualizaNota(Pergunta, l.Campo(4), l.Campo(3)), Ignorada, chave);
}

void RegistraImportadoresEntrada(TRegistroImportacao &r) {
    // Incoming notes and annulled notes each have a code in both layout families.
    r.Registra({QStringLiteral("N"), QStringLiteral("40"), msgImpNFEntrada::Tabela, InsereNFEntrada20, {}});
    r.Registra({QStringLiteral("A"), QStringLiteral("50"), msgImpNFA::Tabela, InsereNFAnulada20, {}});
}
