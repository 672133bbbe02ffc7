/*
 * Turns report names into file names, tidies the export and mail folders, and builds the question
 * and mail attachment pairs that follow an export. PreparaRelatorioArmazenado readies a stored
 * template for a run: it reads the definition and the criteria from the same bytes and checks each
 * field criterion's names. It then sets and asks for the auto-search values. Only after that does
 * it append each view's conditions and bound values to its SQL, so the values typed at the prompt
 * are already in the criteria when GeraCondicoes reads them.
 */
#include "execucaorel.h"
#include "projetorel.h"
#include "reports/motor/definicaoxml.h"
#include "reports/motor/dispositivos.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

QString NomeArquivoRelatorio(const QString &nomeRelatorio) {
    QString r;
    for (const QChar c : nomeRelatorio) {
        // Slashes, backslashes, colons and control characters each become one underscore, so
        // "Receita/2: mês" gives "Receita_2_ mês".
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control) r += u'_';
        else r += c;
    }
    // Trimmed before the dots are handled: "  .. " becomes "..", then ".", then empty, and so
    // "Relatorio".
    r = r.trimmed();
    while (r.contains(QStringLiteral(".."))) r.replace(QStringLiteral(".."), QStringLiteral("."));
    while (r.startsWith(u'.')) r.remove(0, 1);
    // Runs of dots collapse one step per pass ("a...b" gives "a..b", then "a.b"), and leading dots
    // are dropped.
    return r.isEmpty() ? QStringLiteral("Relatorio") : r;
}

QString PreparaArquivoExportacao(const QString &pasta, const QString &nomeRelatorio, int tipo) {
    // mkpath also creates missing parents. The removal deletes every file of that extension,
    // whatever report wrote it.
    QDir().mkpath(pasta);
    const QString ext = ExtensaoExportacao(TTipoExportacao(tipo));
    QDir d(pasta);
    for (const QString &f : d.entryList({u'*' + ext}, QDir::Files)) d.remove(f);
    return d.filePath(NomeArquivoRelatorio(nomeRelatorio) + ext);
}

void AjustaArquivosHtm(const QString &pasta) {
    QDir d(pasta);
    // "REL.HTM" becomes "REL.HTML"; a name that already holds ".HTML" is left alone.
    for (const QString &f : d.entryList({QStringLiteral("*.HTM")}, QDir::Files))
        if (!f.contains(QStringLiteral(".HTML"))) d.rename(f, f + u'L');
}

QString PerguntaExportacao(int tipo, const QString &arquivo, bool &abrePasta) {
    // HTML and JPG offer the folder, every other type offers the file.
    abrePasta = tipo == int(TTipoExportacao::HTML) || tipo == int(TTipoExportacao::JPG);
    return QStringLiteral("Relatório gerado com sucesso no diretório \r\n") + arquivo + QStringLiteral("\r\n") +
           (abrePasta ? QStringLiteral("Deseja abrir o diretório?") : QStringLiteral("Deseja visualizar agora?"));
}

QString ArquivosGerados(const QStringList &arquivos) {
    // No files gives an empty string through value(0), and one file gives its path. Several give
    // "/exp/IMG0001.JPG a IMG0003.JPG", with only the last file's bare name.
    if (arquivos.size() < 2) return arquivos.value(0);
    return arquivos.first() + QStringLiteral(" a ") + QFileInfo(arquivos.last()).fileName();
}

void LimpaPaginasJpg(const QString &pasta) {
    QDir d(pasta);
    for (const QString &f : d.entryList({QStringLiteral("IMG*.JPG"), QStringLiteral("IMG*.jpg")}, QDir::Files)) d.remove(f);
}

QStringList AnexosEmail(int tipo, const QString &arquivoPdf, const QString &pastaPaginas) {
    QStringList pares;
    // A PDF run attaches its file only when it exists; otherwise there is no pair at all.
    if (tipo == int(TTipoExportacao::PDF)) {
        if (QFileInfo::exists(arquivoPdf)) pares << QStringLiteral("attachment0=") + arquivoPdf;
        return pares;
    }
    const QDir d(pastaPaginas);
    // Pages count from 1 but keys from 0, so page 1 is attachment0. The first missing page ends
    // the list, and any pages after a gap are left out.
    for (int k = 0;; ++k) {
        const QString pagina = d.filePath(NomePaginaImagem(k + 1));
        if (!QFileInfo::exists(pagina)) break;
        pares << QStringLiteral("attachment%1=").arg(k) + pagina;
    }
    return pares;
}

bool EnderecoEmailAceito(const QString &endereco) {
    // Any non-blank text with an at sign passes, "a@" included.
    return !endereco.trimmed().isEmpty() && endereco.contains(u'@');
}

QByteArray CarregaModeloRelatorio(int pasta, int item, TConexao *db) { return LeRelatorioDesenhado(pasta, item, db).Modelo; }

namespace {

bool campoNoDicionarioRel(TConexao &db, const QString &campo, const QStringList &existentes) {
    // Without the dictionary table the count is not run, and the field counts as unknown.
    if (!existentes.contains(QStringLiteral("GRELCAMPO"), Qt::CaseInsensitive)) return false;
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT COUNT(*) FROM GRELCAMPO WHERE UPPER(NOMECAMPO) = :C"));
    q.ParamByName(QStringLiteral("C"), campo.toUpper());
    q.Open();
    return q.Field(0).toInt() > 0;
}

// The tables a view's statement reads, by the name or alias it gives them
// (alias -> table, both upper case; a table is its own alias too).
QHash<QString, QString> tabelasDaConsulta(const QString &sql) {
    static const QRegularExpression de(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_][A-Za-z0-9_$]*)"
                                                      "(?:\\s+(?:AS\\s+)?([A-Za-z_][A-Za-z0-9_$]*))?"),
                                       QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> r;
    for (auto it = de.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const QString tabela = m.captured(1).toUpper();
        r.insert(tabela, tabela);
        if (!m.captured(2).isEmpty()) r.insert(m.captured(2).toUpper(), tabela);
    }
    return r;
}

// The names a stored criterion puts into the statement: plain identifiers,
// and a column the catalogue knows in a table the view reads (by its name or
// alias), or one the report dictionary knows.
void confereNomesCriterios(const QList<TCriteriosVisao> &criterios, const TRelatorio &rel) {
    TConexao *db = GetDatabase();
    QStringList existentes;
    if (db) existentes = GetTabelasBanco(db, false);
    for (const TCriteriosVisao &v : criterios) {
        const TVisaoDados *visao = rel.Visao(v.Visao);
        const QHash<QString, QString> tabelas = tabelasDaConsulta(visao ? visao->SQL : QString());
        for (const TCriterioRel &c : v.Criterios) {
            if (c.Tipo != TTipoCriterio::Campo) continue;
            const QString nome = c.TabelaAlias.isEmpty() ? c.Campo : c.TabelaAlias + u'.' + c.Campo;
            if (!IdentificadorValido(c.Campo) || (!c.TabelaAlias.isEmpty() && !IdentificadorValido(c.TabelaAlias)))
                throw ERelatorio(QStringLiteral("O critério do relatório usa um nome de campo inválido: \"%1\".").arg(nome));
            // Without a connection only the identifier check applies.
            if (!db) continue;
            QStringList candidatas;
            // With no alias every table of the view is a candidate. An alias the statement lacks
            // is tried as a table name itself.
            if (c.TabelaAlias.isEmpty()) candidatas = tabelas.values();
            else candidatas << tabelas.value(c.TabelaAlias.toUpper(), c.TabelaAlias.toUpper());
            bool conhecido = false;
            // Only tables the database lists are asked, and the search stops at the first one that
            // has the column.
            for (const QString &t : std::as_const(candidatas))
                if (!conhecido && existentes.contains(t, Qt::CaseInsensitive)) conhecido = VerificaSeCampoExiste(t, c.Campo, db);
            // A name neither table knows may still be one of the report dictionary's fields.
            if (!conhecido) conhecido = campoNoDicionarioRel(*db, c.Campo, existentes);
            if (!conhecido)
                throw ERelatorio(QStringLiteral("O campo \"%1\" de um critério do relatório não existe no banco de dados.")
                                     .arg(nome));
        }
    }
}

} // namespace

std::unique_ptr<TRelatorio> PreparaRelatorioArmazenado(const QByteArray &modelo, bool usaParametros,
                                                       const QList<TParametros> &parametros,
                                                       const TPerguntaCriterios &pergunta) {
    std::unique_ptr<TRelatorio> r = DefinicaoDeXML(modelo);
    QList<TCriteriosVisao> criterios = LeCriterios(modelo);
    // Names are checked before any prompt, so a bad criterion fails before the user is asked
    // anything.
    confereNomesCriterios(criterios, *r);
    QList<TCriterioRel *> perguntas;
    for (TCriteriosVisao &v : criterios) {
        AjustaAutoProcura(v.Criterios, usaParametros);
        for (TCriterioRel &c : v.Criterios) {
            if (c.Tipo != TTipoCriterio::Campo || !c.AutoProcura) continue;
            c.Valor = ExpressaoInicial(c, usaParametros);
            // These pointers address elements of criterios, which is not resized afterwards, so
            // they stay valid through the prompt.
            perguntas << &c;
        }
    }
    // With no prompt function the values stay as ExpressaoInicial set them.
    if (!perguntas.isEmpty() && pergunta && !pergunta(perguntas)) return nullptr;
    for (const TCriteriosVisao &v : criterios) {
        TVisaoDados *visao = r->Visao(v.Visao);
        if (!visao || visao->SQL.isEmpty()) continue;
        // The view's own values may already be named P1…: ours are CRIT1…
        const TCondicoesRel cond = GeraCondicoes(v.Criterios, usaParametros, parametros, QStringLiteral("CRIT"));
        // A view whose criteria yield no condition keeps its statement and values unchanged.
        if (cond.Sql.isEmpty()) continue;
        visao->Parametros.append(cond.Valores);
        visao->SQL = AplicaCondicoes(visao->SQL, cond.Sql);
    }
    return r;
}
