/*
 * Helpers shared by the line importers, built on the run and the line that `TLinhaImportacao`
 * carries. The field readers name the column being read before converting it, so a conversion
 * error is reported against that column. `TGravacaoLinha` looks up the row's key once when it is
 * built. It then picks the run's cached update or insert statement and binds the key. The importer
 * binds the other columns, then calls `Grava` or `GravaAposPergunta`, which write the row and bump
 * the run's updated or inserted counter.
 */
#include "importaregras.h"
#include "convencoesimportacao.h"
#include "documents/declaracaoregras.h"
#include "foundation/db/query.h"
#include "foundation/records/templatebd.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "importacao.h"

void Falha(TLinhaImportacao &l, const TFalhaCampo &f) { FalhaCampo(l, f.campo, f.coluna, f.mensagem); }

// Only leading whitespace is skipped before the strict conversion. For example, " 12" gives 12,
// while "12 " is refused by the trailing-blank test even if `TryStrToInt` would accept it. The
// error message quotes the original text, blanks included.
int InteiroEstrito(const QString &texto) {
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i).isSpace()) ++i;
    const QString resto = texto.mid(i);
    int v = 0;
    if ((!resto.isEmpty() && resto.back().isSpace()) || !Formats::TryStrToInt(resto, v))
        throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido.").arg(texto));
    return v;
}

QString TextoCampo(TLinhaImportacao &l, int n, const QString &tabela, const QString &coluna) {
    return CorteImportacao(tabela, coluna, l.Le(n, coluna));
}

double NumeroCampo(TLinhaImportacao &l, int n, const QString &coluna) { return NumeroImportacao(l.Le(n, coluna)); }

QDate DataCampo(TLinhaImportacao &l, int n, const QString &coluna) {
    return Formats::StrToDateTime(l.Le(n, coluna)).date();
}

QString PerguntaAtualizaNota(const QString &prefixo, const QString &numero, const QString &serie) {
    return prefixo + numero + QStringLiteral(", Série: ") + serie + QStringLiteral("?");
}

// Picks the counter by reference, so a single increment lands on `Atualizados` for an update and
// on `Inseridos` for an insert.
void ContaGravacao(TLinhaImportacao &l, bool atualizou) {
    TContadoresImportacao &c = l.Run().Contadores();
    ++(atualizou ? c.Atualizados : c.Inseridos);
}

// `m_existe` is initialised before `m_comando` because it is declared first, and the choice of
// query depends on it. The query is named after the table, so every line of that table reuses the
// same statement object for the run.
TGravacaoLinha::TGravacaoLinha(TLinhaImportacao &l, const QString &tabela, const TCondicoesNota &chave,
                               const QString &atualiza, const QString &insere)
    : m_linha(l), m_tabela(tabela), m_chave(chave), m_existe(ExisteComCondicoes(l.Run(), tabela, chave)),
      m_comando(l.Run().Consulta(tabela + (m_existe ? QStringLiteral(":ATUALIZA") : QStringLiteral(":INSERE")))) {
    // The text is set on every construction, so the reused query always carries the statement that
    // matches this row's existence.
    m_comando.SetText(m_existe ? atualiza : insere);
    // Each key column is bound by its own name, so both statements must use parameters named
    // exactly like the key's columns.
    for (const auto &[coluna, valor] : chave) m_comando.ParamByName(coluna, valor);
}

void TGravacaoLinha::Grava() {
    // An update of a transmitted row is a change like any other: its month is sent again.
    if (m_existe) DesatualizaEntregue(&m_linha.Run().Conexao(), m_tabela, m_chave, DicionarioPadrao());
    m_comando.ExecSQL();
    ContaGravacao(m_linha, m_existe);
}

void TGravacaoLinha::GravaAposPergunta(const QString &pergunta, const QString &ignorada, const QString &destino) {
    TImportacao &run = m_linha.Run();
    const auto fim = [&](TDestinoNota d) {
        if (!destino.isEmpty()) run.DestinoNota(destino, d);
    };
    // The question is asked only for a row that already exists. A declined update writes nothing:
    // it logs the line's prefix plus `ignorada` and records `Declinada` when a destination key was
    // given.
    if (m_existe && !run.PerguntaAtualizacao(pergunta)) {
        fim(TDestinoNota::Declinada);
        run.Ignora(m_linha.Prefixo() + ignorada);
        return;
    }
    Grava();
    fim(m_existe ? TDestinoNota::Atualizada : TDestinoNota::Inserida);
}

bool DeclaracaoNoMes(TImportacao &run, const QString &cnpj, const QString &dataTexto) {
    const QDate d = Formats::StrToDateTime(dataTexto).date();
    // Only the year and month of the parsed date matter, so any day within the month gives the
    // same answer.
    return DeclaracaoGravada(cnpj, d.year(), d.month(), &run.Conexao()).has_value();
}

void MensagemCampoVazio(TImportacao &run, const QString &coluna, const QString &tabela, int indice) {
    run.Avisa(QStringLiteral("Campo ") + coluna + QStringLiteral(" da Tabela de ") + tabela +
                  QStringLiteral(" está Vazio") + QStringLiteral("\r\n") + QStringLiteral("Linha ") +
                  QString::number(indice),
              true);
}
