/*
 * Refreshes the local reference tables from the city hall server's reply. BuscaDadosPrefeitura
 * sends the accountant's CNPJ/CPF and email from CONTADOR, saves the reply as Retorno.XML and
 * walks its XML tree through RestauraXML. Each ROW element is written into the table its parent
 * element names, after renaming through the map. When the table changes, FinalizaTabela commits
 * the previous one, or rolls it back if it failed, and iniciaTabela opens the next one. The table
 * in progress lives in m_atual, and FinalizaTabela must run after the last row so that the final
 * table is closed.
 */
#include "atualizatabelas.h"
#include "cityhallexchange.h"
#include "leitorpacote.h"
#include "regrasretorno.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <memory>

namespace {

const char *const MsgContador = "As informações do contador não foram preenchidas corretamente.\rPara prosseguir com a "
                                "atualização é necessário corrigir essas informações.";
const char *const MsgConectar = "Problemas ao conectar e/ou parâmetros não preenchidos!";
const char *const MsgLer = "Erro ao ler o arquivo recebido!";
const char *const MsgConcluida = "Importação concluída com êxito.";
const char *const MsgFinalizado = "Recebimento dos dados finalizado!";
const char *const MsgErroFilho = "Erro ao tentar enviar dados para o contribuinte!";
// %1 receives the refused table names, joined with ", ".
const char *const MsgRecusadas = "Importação concluída, mas as tabelas abaixo foram recusadas e mantiveram seus dados "
                                 "anteriores:\r\n%1\r\nOs motivos estão no log da atualização.";
const char *const MsgCancelada = "Atualização cancelada pelo usuário: nenhuma tabela foi alterada.";

// Built once, on first use, and shared by every instance that is constructed without a dictionary.
const TDicionarioClass &dicionarioPadrao() {
    static const TDicionarioBase d;
    return d;
}

// Returns the defaults when the INI file is missing or the key is blank. Otherwise each
// comma-separated piece is trimmed and upper-cased, and blank pieces are dropped: " uf,
// cidade,,cnae " gives UF, CIDADE, CNAE. A value made only of commas gives an empty list rather
// than the defaults.
QStringList listaIni(const QString &chave, const QStringList &padrao) {
    const QString ini = AppPaths::file(QStringLiteral("CONFIGBD.INI"));
    if (!QFile::exists(ini)) return padrao;
    const QString v = TIniFile(ini).ReadString(QStringLiteral("ATUALIZACAO"), chave).trimmed();
    if (v.isEmpty()) return padrao;
    QStringList r;
    for (const QString &s : v.split(',', Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty()) r << s.trimmed().toUpper();
    return r;
}

// A server value as the column's type; empty text is null.
QVariant valorTipado(TTypeCampo tipo, const QString &texto) {
    // Parsing uses the trimmed text, while the error message quotes the text as received. Empty
    // text becomes a null of the column's type, so the bound parameter stays typed.
    const QString t = texto.trimmed();
    auto invalido = [&] { return Exception("Valor inválido \"" + texto + "\""); };
    switch (tipo) {
    case tc_Float:
    case tc_Number: {
        if (t.isEmpty()) return QVariant(QMetaType(QMetaType::Double));
        bool ok = false;
        // A decimal comma is accepted: "1,5" becomes 1.5, but "1.234,5" turns into "1.234.5" and
        // throws.
        const double d = QString(t).replace(',', '.').toDouble(&ok);
        if (!ok) throw invalido();
        return d;
    }
    case tc_Integer: {
        if (t.isEmpty()) return QVariant(QMetaType(QMetaType::LongLong));
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (!ok) throw invalido();
        return n;
    }
    case tc_Data: {
        if (t.isEmpty()) return QVariant(QMetaType(QMetaType::QDate));
        QDate d;
        // The local date format is tried first. After that, only the first ten characters are read
        // as ISO, so an ISO date-time keeps just its date.
        if (!Formats::TryStrToDate(t, d)) d = QDate::fromString(t.left(10), Qt::ISODate);
        if (!d.isValid()) throw invalido();
        return d;
    }
    case tc_DateTime:
    case tc_Time: {
        if (t.isEmpty()) return QVariant(QMetaType(QMetaType::QDateTime));
        QDateTime d;
        if (!Formats::TryStrToDateTime(t, d)) d = QDateTime::fromString(t, Qt::ISODate);
        if (!d.isValid()) throw invalido();
        // A time value is parsed as a full date-time and only its time part is kept. Empty time
        // text still yields a null QDateTime.
        if (tipo == tc_Time) return d.time();
        return d;
    }
    default:
        // Any other column type gets the text untrimmed.
        return texto;
    }
}

} // namespace

// Each row gives server table, local table, server column and local column. Because lookups stop
// at the first match on the server table, a table-level lookup for ATIVIDFISCAL finds the first
// row, whose local table is CNAE.
TMapaRenomeacao RenomeacoesPrincipal() {
    return {{"ATIVIDFISCAL", "CNAE", "ATF_CODIGO", "CNE_CODIGO"},
            {"ATIVIDFISCAL", "CNAE", "ATF_DESCRICAO", "CNE_DESCRICAO"},
            {"ATIVIDFISCAL", "CNAE", "ATF_ALIQUOTA", "CNE_ALIQUOTA"},
            {"PLANOCTABC", "PLANOCTABC", "ATF_CODIGO", "CNE_CODIGO"},
            {"PARAMETRO", "PARAMETROS", "PAR_LINKBOLETOSEFAZ", "PRT_LINKBOLETOSEFAZ"},
            {"PARAMETRO", "PARAMETROS", "PAR_BASE", "PRT_BASE"},
            {"PARAMETRO", "PARAMETROS", "PAR_OBRIGAATUALIZACAO", "PRT_OBRIGAATUALIZACAO"},
            {"PARAMETRO", "PARAMETROS", "PAR_ENDERECODOWZENVO", "PRT_ENDERECODOWZENVO"}};
}

namespace {
// Finds the first row whose server table matches exactly, including case. A blank or whitespace
// column matches any column of that table. The pointer returned points into mapa.
const TEstruturaZUP_VARDO *acha(const TMapaRenomeacao &mapa, const QString &coluna, const QString &tabela) {
    const bool soTabela = coluna.trimmed().isEmpty();
    for (const TEstruturaZUP_VARDO &e : mapa)
        if (e.TabelaServidor == tabela && (soTabela || e.CampoServidor == coluna)) return &e;
    return nullptr;
}
} // namespace

bool VerificaTrocaTBLeCamposZUP_QAM(const TMapaRenomeacao &mapa, const QString &coluna, const QString &tabela) {
    return acha(mapa, coluna, tabela) != nullptr;
}

void BuscaCamposNovos(const TMapaRenomeacao &mapa, const QString &coluna, const QString &tabela,
                      TEstruturaZUP_VARDO &r) {
    // r is left untouched when nothing matches, which is why callers test with
    // VerificaTrocaTBLeCamposZUP_QAM first.
    if (const TEstruturaZUP_VARDO *e = acha(mapa, coluna, tabela)) r = *e;
}

// The table being written: its transaction, its columns, whether it failed.
struct TAtualizaTabelas::Tabela {
    QString Nome;                      // as the dictionary declares it
    QString Servidor;                  // the server's element name, as written
    // Permitida is set only after every check passes. Once Falhou is set, the table's remaining
    // rows are skipped and the table is rolled back when it ends.
    bool Permitida = false, Parametros = false, Falhou = false;
    QSet<QString> Colunas;             // dictionary columns present in the database
    // Makes sure each refused column is logged once per table rather than once per row.
    QSet<QString> Recusadas;           // refused columns already logged
    // Stays null for a table that is not taken, so FinalizaTabela neither commits it nor lists it.
    std::unique_ptr<TTransacao> Transacao;
    int Linhas = 0;
};

// With no connection given, the exchange's main connection is used, and with no dictionary, the
// shared default. The map is held by reference, so the caller's map must outlive this object.
TAtualizaTabelas::TAtualizaTabelas(CityHallExchange &troca, TConexao *db, const TMapaRenomeacao &mapa,
                                   const TDicionarioClass *dic)
    : m_troca(troca), m_db(db ? db : troca.Principal()), m_mapa(mapa), m_dic(dic ? *dic : dicionarioPadrao()) {
    // Both lists are read once, here. They are public, so a caller can replace them before running
    // the refresh.
    TabelasPermitidas = listaIni(QStringLiteral("TABELAS"), TabelasPadrao());
    ColunasParametros = listaIni(QStringLiteral("PARAMETROS"), ColunasParametrosPadrao());
}

TAtualizaTabelas::~TAtualizaTabelas() = default;

QStringList TAtualizaTabelas::TabelasPadrao() {
    // The city hall's reference data: states, cities, service-list items,
    // service fiscal codes, tax situations and the bank chart.
    return {"UF", "CIDADE", "CNAE", "CODFISCALSERVICOS", "SITUACAOTRIB", "PLANOCTABC"};
}

QStringList TAtualizaTabelas::ColunasParametrosPadrao() {
    return {"PRT_LINKBOLETOSEFAZ", "PRT_BASE", "PRT_OBRIGAATUALIZACAO", "PRT_ENDERECODOWZENVO"};
}

void TAtualizaTabelas::loga(const QString &m) {
    if (Log) Log(LinhaGeraLog(m));
}

// If writing the exception log throws, its message goes to the progress log instead, so the
// refresh keeps going.
void TAtualizaTabelas::logaErro(const QString &m) {
    loga(m);
    try {
        GravaLogException(m);
    } catch (const Exception &e) {
        loga(e.Message());
    }
}

void TAtualizaTabelas::iniciaTabela(const QString &tabela, const QString &servidor) {
    // m_atual is replaced even for a refused table, so gravaRow always finds a Tabela and skips
    // rows while Permitida is false.
    m_atual = std::make_unique<Tabela>();
    Tabela &t = *m_atual;
    t.Servidor = servidor;
    t.Parametros = tabela == QLatin1String("PARAMETROS");
    // PARAMETROS is taken whenever ColunasParametros is non-empty, whether or not it appears in
    // TabelasPermitidas.
    const bool lista = t.Parametros ? !ColunasParametros.isEmpty() : TabelasPermitidas.contains(tabela);
    const int idx = m_dic.GetIndexArrayTab(tabela);
    if (m_tabelasBanco.isEmpty()) {
        // Read afresh: the program's kept list may predate the tables a new database received.
        for (const QString &n : GetTabelasBanco(m_db, false)) m_tabelasBanco.insert(n.section('.', -1).trimmed().toUpper());
    }
    if (!lista || idx < 0 || !m_tabelasBanco.contains(tabela)) {
        Ignoradas << tabela;
        logaErro("Tabela " + tabela + " recusada: não é uma tabela de referência deste sistema.");
        return;
    }
    t.Nome = m_dic.GetNomeTabelaA(tabela);
    // Only the dictionary columns that exist in this database count. Their number is what a
    // complete row must supply.
    for (int i = 0; i < m_dic.GetQtCampos(t.Nome); ++i) {
        const QString c = m_dic.GetNomeCampo(t.Nome, i);
        if (VerificaSeCampoExiste(t.Nome, c, m_db)) t.Colunas.insert(c.toUpper());
    }
    t.Permitida = true;
    loga("Atualizado tabela " + tabela);
    // The gauge advances only for accepted tables.
    if (Progresso) Progresso(++m_posicao, m_maximo);
    // The transaction opens before the DELETE, so a rollback restores the previous contents.
    t.Transacao = std::make_unique<TTransacao>(*m_db);
    if (!t.Parametros) {
        try {
            TQuery q(m_db);
            q.SetText("DELETE FROM " + t.Nome);
            q.ExecSQL();
        } catch (const Exception &e) {
            t.Falhou = true;
            logaErro("Erro ao esvaziar a tabela " + t.Nome + ": " + e.Message());
        }
    }
}

void TAtualizaTabelas::FinalizaTabela() {
    if (!m_atual) return;
    // Moving the table out leaves m_atual null, so the next ROW starts a new table. The
    // transaction is released when this function returns.
    std::unique_ptr<Tabela> t = std::move(m_atual);
    if (!t->Transacao) return;
    if (t->Falhou) {
        t->Transacao->Rollback();
        logaErro("Tabela " + t->Nome + " não atualizada: seus dados anteriores foram mantidos.");
        Recusadas << t->Nome;
        return;
    }
    t->Transacao->Commit();
    Atualizadas << t->Nome;
}

// Expects iniciaTabela to have set m_atual. Attribute names are upper-cased before the map is
// consulted, but the table is looked up by the server name exactly as written. For example,
// ATF_CODIGO on an ATIVIDFISCAL row becomes CNE_CODIGO.
void TAtualizaTabelas::gravaRow(const NoXml *row) {
    Tabela &t = *m_atual;
    if (!t.Permitida || t.Falhou) return;
    QStringList colunas;
    QVariantList valores;
    for (const auto &[nome, valor] : row->Atributos) {
        QString coluna = nome.toUpper();
        if (VerificaTrocaTBLeCamposZUP_QAM(m_mapa, coluna, t.Servidor)) {
            TEstruturaZUP_VARDO e;
            BuscaCamposNovos(m_mapa, coluna, t.Servidor, e);
            coluna = e.CampoLocal.toUpper();
        }
        // A parameter column must exist in the database and also be listed in ColunasParametros.
        const bool permitida = t.Colunas.contains(coluna) && (!t.Parametros || ColunasParametros.contains(coluna));
        if (!permitida) {
            if (!t.Recusadas.contains(coluna)) {
                t.Recusadas.insert(coluna);
                logaErro("Coluna " + nome + " da tabela " + t.Nome + " recusada.");
            }
            continue;
        }
        // If two attributes map to the same column, the first one wins.
        if (colunas.contains(coluna)) continue;
        colunas << coluna;
        valores << QVariant(valor);
    }
    try {
        if (t.Parametros) {
            // Updated in place, one column at a time; a blank value keeps the current one.
            for (int i = 0; i < colunas.size(); ++i) {
                if (valores[i].toString().trimmed().isEmpty()) continue;
                TQuery q(m_db);
                // There is no WHERE clause, so the update applies to every PARAMETROS row. The
                // column name always comes from the dictionary's set and the value is bound.
                q.SetText("UPDATE PARAMETROS SET " + colunas[i] + " = :CAMPO");
                q.ParamByName("CAMPO", valorTipado(m_dic.GetTypeCampo(t.Nome, colunas[i]), valores[i].toString()));
                q.ExecSQL();
            }
            return;
        }
        // The accepted columns are a subset of t.Colunas, so a smaller count means some are
        // missing. If a table has 3 columns and a row gives 2, the whole table fails.
        if (colunas.size() < t.Colunas.size()) {
            // A table missing rows is worse than the one it held: the whole table is refused.
            QStringList attrs;
            for (const auto &[n, v] : row->Atributos) attrs << n + "=\"" + v + "\"";
            t.Falhou = true;
            logaErro("Registro incompleto da tabela " + t.Nome + " não gravado: " + attrs.join(' '));
            return;
        }
        TQuery q(m_db);
        QStringList marcas;
        // Placeholders are numbered by position: two columns give ":P0, :P1".
        for (int i = 0; i < colunas.size(); ++i) marcas << ":P" + QString::number(i);
        q.SetText("INSERT INTO " + t.Nome + " (" + colunas.join(", ") + ")\nVALUES (" + marcas.join(", ") + ")");
        for (int i = 0; i < colunas.size(); ++i)
            q.ParamByName("P" + QString::number(i), valorTipado(m_dic.GetTypeCampo(t.Nome, colunas[i]), valores[i].toString()));
        q.ExecSQL();
        ++t.Linhas;
    } catch (const Exception &e) {
        // The table keeps what it held: its delete and rows are undone at its end.
        t.Falhou = true;
        // Invalid values thrown by valorTipado also end up here.
        logaErro("Erro ao gravar um registro da tabela " + t.Nome + ": " + e.Message());
    }
}

// Walks the tree depth-first, parent before children. A ROW whose parent element maps to a table
// other than ultimaTabela closes the current table and opens the new one.
void TAtualizaTabelas::RestauraXML(const NoXml *no, QString &ultimaTabela) {
    if (!no) return;
    if (no->Nome == QLatin1String("ROW") && no->Pai) {
        QString tabela = no->Pai->Nome.toUpper();
        // A blank column makes this a table-level lookup on the server element name.
        if (VerificaTrocaTBLeCamposZUP_QAM(m_mapa, QString(), no->Pai->Nome)) {
            TEstruturaZUP_VARDO e;
            BuscaCamposNovos(m_mapa, QString(), no->Pai->Nome, e);
            tabela = e.TabelaLocal.toUpper();
        }
        if (tabela != ultimaTabela || !m_atual) {
            FinalizaTabela();
            ultimaTabela = tabela;
            iniciaTabela(tabela, no->Pai->Nome);
        }
        gravaRow(no);
    }
    for (const auto &filho : no->Filhos) {
        try {
            // An exception from one child is logged, and the remaining siblings are still
            // processed.
            RestauraXML(filho.get(), ultimaTabela);
        } catch (const Exception &e) {
            logaErro(QString::fromUtf8(MsgErroFilho) + "\r\n" + e.Message());
        }
    }
}

void TAtualizaTabelas::Cancela() {
    // Has an effect only during BuscaDadosPrefeitura, which creates the token.
    if (m_cancelamento) m_cancelamento->Cancela();
}

bool TAtualizaTabelas::BuscaDadosPrefeitura() {
    // The outcome lists and the per-run state are reset, so they describe only this run.
    Atualizadas.clear();
    Recusadas.clear();
    Ignoradas.clear();
    m_cancelamento = std::make_unique<TCancelamento>();
    m_tabelasBanco.clear();
    m_atual.reset();
    m_posicao = 0;
    loga(QStringLiteral("Início do processo"));
    const auto fim = [&] { loga(QStringLiteral("Fim do processo")); };
    DocumentoXml doc;
    try {
        TQuery c(m_db);
        c.SetText(QStringLiteral("SELECT * FROM CONTADOR"));
        c.Open();
        // A missing CONTADOR row, or one with a blank CNPJ/CPF, stops the run before any request
        // is sent.
        if (c.Eof() || c.AsString("CTD_CNPJCPF").trimmed().isEmpty()) {
            prompt().information(QString::fromUtf8(MsgContador));
            fim();
            return false;
        }
        // The window's Cancelar ends the exchange; the caller's own flag comes back after it.
        struct Cancelamento {
            ParametrosTroca &t;
            const std::atomic<bool> *antes;
            // Restores the caller's cancel flag on every way out of this block, including
            // exceptions.
            ~Cancelamento() { t.Cancelamento = antes; }
        } cancelamento{m_troca, m_troca.Cancelamento};
        m_troca.Cancelamento = &m_cancelamento->Sinal();
        const QStringList linhas = m_troca.EnviaRequisicao(
            CityHallExchange::RequisicaoAtualizacaoDados(c.AsString("CTD_CNPJCPF").trimmed(), c.AsString("CTD_EMAIL").trimmed()));
        bool ok = false;
        const int n = retorno::ConsultaValor(linhas, QStringLiteral("QTDTABELAS")).toString().trimmed().toInt(&ok);
        // One step is reserved for the end: QTDTABELAS "6" gives 7. A missing, non-numeric or
        // negative count gives 1.
        m_maximo = (ok ? qMax(0, n) : 0) + 1;
        CarregaXMLcomSStringList(doc, linhas);
        // QSaveFile replaces Retorno.XML only on commit, so a failed write leaves no partial file.
        // That failure is reported like a connection problem.
        QSaveFile f(AppPaths::file(QStringLiteral("Retorno.XML")));
        const QByteArray b = doc.Texto.toUtf8();
        if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size() || !f.commit())
            throw Exception("Não foi possível gravar o arquivo Retorno.XML: " + f.errorString());
    } catch (const ETarefaCancelada &) {
        prompt().information(QString::fromUtf8(MsgCancelada));
        fim();
        return false;
    } catch (const Exception &e) {
        prompt().error(QString::fromUtf8(MsgConectar) + "\r\n" + e.Message());
        fim();
        return false;
    }
    if (Progresso) Progresso(0, m_maximo);
    bool gravou = false;
    try {
        // A reply that is not XML is a reading error: nothing is written.
        doc.Ativa();
        QString ultima;
        // Tables committed before an exception stay committed. Only the table in progress is
        // rolled back below.
        RestauraXML(doc.Raiz(), ultima);
        FinalizaTabela();
        if (Recusadas.isEmpty()) prompt().information(QString::fromUtf8(MsgConcluida));
        else prompt().warning(QString::fromUtf8(MsgRecusadas).arg(Recusadas.join(QStringLiteral(", "))));
        // The result is true even when some tables were refused. Those are reported in the warning
        // and in Recusadas.
        gravou = true;
    } catch (const Exception &e) {
        if (m_atual && m_atual->Transacao) m_atual->Transacao->Rollback();
        m_atual.reset();
        prompt().error(QString::fromUtf8(MsgLer) + "\r\n" + e.Message());
    }
    fim();
    if (Progresso) Progresso(m_maximo, m_maximo);
    // Shown whether or not the reply was written.
    prompt().information(QString::fromUtf8(MsgFinalizado));
    return gravou;
}
