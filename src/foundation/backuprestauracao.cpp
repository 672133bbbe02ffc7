#include "backupdados.h"
#include "backupinterno.h"
#include "foundation/db/cargafirebird.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "dmtemplateconexao.h"
#include "foundation/schema/dicionario.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

using namespace BackupInterno;

namespace {

const char *const kRestaurado = "Backup restaurado com sucesso!";
const char *const kProblemas = "Problemas ao restaurar o backup!";
const char *const kErroImportar = "Erro ao importar as tabelas";
const char *const kAusentesNoBanco = "As tabelas abaixo não existem no banco de dados:";
const char *const kVerificaEstrutura =
    "Verifique a estrutura das tabelas (\"Verificar estrutura de tabelas\" na configuração da conexão) "
    "e restaure o backup novamente.";
const char *const kVerificarAgora = "Deseja verificar a estrutura das tabelas agora?";
const char *const kAusentesNoBackup = "O backup não contém as tabelas abaixo, que ficarão como estão no banco de dados:";
// Rows written between two looks at the cancel button.
constexpr qsizetype kLinhasPorBloco = 5000;

void executa(QSqlQuery &q) {
    if (q.exec()) return;
    QString msg = q.lastError().databaseText().trimmed();
    if (msg.isEmpty()) msg = q.lastError().text().trimmed();
    throw EDatabaseError(msg, q.lastError().nativeErrorCode().toInt());
}

void prepara(QSqlQuery &q, const QString &sql) {
    if (!q.prepare(sql)) throw EDatabaseError(q.lastError().databaseText().trimmed() + ' ' + q.lastError().text());
}

// The rows go in through a statement prepared straight on the driver: they
// were read and typed already, and the statement text is the program's own.
void insereLinhas(TConexao &db, const QString &tabela, const QStringList &colunas,
                  const QList<QList<QVariant>> &linhas) {
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(tabela, colunas.join(','), QStringList(colunas.size(), QStringLiteral("?")).join(','));
    SqlTrace::log(db.Name, QStringLiteral("Execute"),
                  sql + QStringLiteral(" [") + QString::number(linhas.size()) + QStringLiteral(" linhas]"));
    QSqlQuery q(db.db());
    prepara(q, sql);
    for (const QList<QVariant> &linha : linhas) {
        for (int k = 0; k < linha.size(); ++k) q.bindValue(k, linha[k]);
        executa(q);
    }
}

// The columns of a table from the catalogue: reading the table itself, even
// for no row, makes Firebird walk the record versions a restore left behind.
QStringList colunasTabela(TConexao &db, const QString &tabela) {
    ExigeIdentificador(tabela);
    const QSqlRecord r = db.db().record(tabela);
    if (r.isEmpty()) return GetFieldsInterno(tabela, &db);
    QStringList nomes;
    for (int i = 0; i < r.count(); ++i) nomes << r.fieldName(i).trimmed();
    return nomes;
}

QString entradaTabela(const QString &nome) {
    return nome.endsWith(QLatin1String(".XML"), Qt::CaseInsensitive) ? nome.left(nome.size() - 4).toUpper()
                                                                      : QString();
}


} // namespace

// The archive as read and checked, before the database is touched.
struct TVulXMLBackup::TLeitura {
    TCarga descritor;
    QList<TCarga> cargas;            // the tables to restore
    QStringList faltamNoArquivo;     // tables of the database the archive lacks
};

void TVulXMLBackup::verificaCancelamento() const {
    if (Cancelado && Cancelado()) throw TRestauracaoCancelada();
}

bool TVulXMLBackup::ImportaXMLparaTabelas(const QString &arquivo) {
    TLeitura l;
    if (!leRestauracao(arquivo, l)) return false;
    ordenaRestauracao(l);
    if (!confirmaRestauracao(l)) return false;
    return gravaRestauracao(l);
}

// Reads and checks everything, values included; false (the reason shown) for
// an archive that can't be restored whole.
bool TVulXMLBackup::leRestauracao(const QString &arquivo, TLeitura &l) {
    QStringList noArquivo, faltamNoBanco;
    try {
        bool temDescritor = false;
        const QStringList existentes = GetTabelasBanco(m_db, false);
        for (const auto &[nome, dados] : leArquivo(arquivo)) {
            const QString tabela = entradaTabela(nome);
            if (tabela == QLatin1String(kDescritor)) {
                l.descritor = leCarga(dados, nome, tabela, [](const QString &, TTypeCampo &) { return true; });
                temDescritor = true;
            } else if (!tabela.isEmpty() && m_dic && m_dic->GetIndexArrayTab(tabela) >= 0) {
                const QString t = m_dic->GetNomeTabelaA(tabela).toUpper();
                if (!noArquivo.contains(t)) noArquivo << t;
                // A table the database lacks is still read, so a damaged file is refused.
                const bool existe = existentes.contains(t, Qt::CaseInsensitive);
                const QStringList vivas = existe ? colunasTabela(*m_db, t) : QStringList();
                TCarga c = leCarga(dados, nome, t, [&](const QString &col, TTypeCampo &tipo) {
                    if (!vivas.contains(col, Qt::CaseInsensitive) || !m_dic->GetExistsCampo(t, col)) return false;
                    tipo = m_dic->GetTypeCampo(t, col);
                    return true;
                });
                if (existe) l.cargas << std::move(c);
                else faltamNoBanco << t;
            }
        }
        // Without a table of ours it is no backup of this system.
        if (!temDescritor || l.descritor.linhas.isEmpty() || noArquivo.isEmpty())
            throw Exception(S(kArquivoInvalido) + nl() + arquivo);
        // PRODSERVICOIMAGEM is never written, so it is never missed.
        for (const QString &t : existentes) {
            if (!m_dic || m_dic->GetIndexArrayTab(t) < 0) continue;
            const QString nome = m_dic->GetNomeTabelaA(t).toUpper();
            if (nome != QLatin1String(kSemImagem) && !noArquivo.contains(nome) && !l.faltamNoArquivo.contains(nome))
                l.faltamNoArquivo << nome;
        }
    } catch (const Exception &e) {
        prompt().error(e.Message());
        return false;
    }
    // A table that can't be written would leave its rows out while the rest is
    // replaced. The structure check that creates it is offered at once.
    if (!faltamNoBanco.isEmpty()) {
        faltamNoBanco.sort();
        if (prompt().yesNo(S(kErroImportar) + nl() + S(kAusentesNoBanco) + nl() + faltamNoBanco.join(nl()) + nl() +
                           S(kVerificaEstrutura) + nl() + nl() + S(kVerificarAgora)))
            verificaEstrutura();
        return false;
    }
    return true;
}

// The connection dialog's "Verificar estrutura de tabelas": the restructure
// window, shown even when it finds nothing to do.
void TVulXMLBackup::verificaEstrutura() {
    if (!m_dic) return;
    try {
        TReestruturaBase r;
        const TdmTemplateConexao *m = ModuloConexao();
        r.FCamposAdicionais = m && m->FConfigBD && m->FConfigBD->FCamposAdicionais;
        r.FPreencheTabelasCriadas = true;
        r.Execute(m_db, m_dic, true, int(m_db->ServerType));
    } catch (const Exception &e) {
        prompt().error(e.Message());
    }
    LiberaListaTabelas();
}

// Parents before children, so the rows meet their keys; deletes run the other way.
void TVulXMLBackup::ordenaRestauracao(TLeitura &l) const {
    QList<TCarga> &lidas = l.cargas;
    QStringList ordem;
    QHash<QString, int> pos;
    for (int i = 0; i < lidas.size(); ++i) pos.insert(lidas[i].tabela, i);
    std::function<void(const QString &, int)> visita = [&](const QString &t, int fundo) {
        if (ordem.contains(t) || fundo > 64) return;
        for (int i = 0; i < m_dic->GetQtTabelaForeinKey(t); ++i) {
            const QString pai = m_dic->GetpFTabelaForeinKey(t, i).Tabela.toUpper();
            if (pai != t && pos.contains(pai)) visita(pai, fundo + 1);
        }
        if (!ordem.contains(t)) ordem << t;
    };
    for (const TCarga &c : lidas) visita(c.tabela, 0);
    QList<TCarga> cargas;
    for (const QString &t : ordem) cargas << std::move(lidas[pos.value(t)]);
    lidas = std::move(cargas);
}

// The descriptor's time as it is read: its stored form repeats the seconds
// without their leading zero ("20:55:033"), which is kept for the archives
// that rely on it but not shown.
static QString dataHoraLegivel(const QString &descritor) {
    static const QRegularExpression forma(QStringLiteral("^(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)\\d?$"));
    const QRegularExpressionMatch m = forma.match(descritor);
    return m.hasMatch() ? m.captured(1) : descritor;
}

// The user's word, asked before any transaction is open.
bool TVulXMLBackup::confirmaRestauracao(TLeitura &l) {
    auto d = [&](const char *campo) { return l.descritor.valor(0, QString::fromLatin1(campo)); };
    if (!prompt().yesNo(QStringLiteral("Backup criado em ") + dataHoraLegivel(d("LOG_DATAHORA")) +
                        QStringLiteral(" para o sistema ") + d("LOG_PROJETO") + QStringLiteral(" versão ") +
                        d("LOG_VERSAOSISTEMA") + QStringLiteral(".") + nl() +
                        QStringLiteral("Deseja restaurar esse backup?")))
        return false;
    if (!confirmaSessoes()) return false;
    // A partial archive (entries removed, another version) would leave a mixed database: only on request.
    if (!l.faltamNoArquivo.isEmpty()) {
        l.faltamNoArquivo.sort();
        if (!prompt().yesNo(S(kAusentesNoBackup) + nl() + l.faltamNoArquivo.join(nl()) + nl() + S(kRestaurarAssim),
                            QString(), false))
            return false;
    }
    return true;
}

bool TVulXMLBackup::gravaRestauracao(TLeitura &l) {
    const QList<TCarga> &cargas = l.cargas;
    // One transaction for every table: a failure or a cancel leaves the database as it was.
    // On Firebird the rows go in through the client library, in a transaction
    // of its own that it rolls back itself on a failure.
    bool ok = false, commitFalhou = false, cancelada = false;
    QString tabelaAtual;
    const bool direto = !m_db->InTransaction() && TCargaFirebird::Disponivel(*m_db);
    try {
        std::unique_ptr<TCargaFirebird> carga;
        std::optional<TTransacao> tr;
        if (direto)
            carga = std::make_unique<TCargaFirebird>(*m_db, CargaCompilada ? TFormaCarga::PedidoCompilado
                                                                           : TFormaCarga::Sql);
        else tr.emplace(*m_db);
        for (int i = int(cargas.size()) - 1; i >= 0; --i) {
            tabelaAtual = cargas[i].tabela;
            // The wait window shows up before the deletes, which take a while on big tables.
            progresso(0, int(cargas.size()), S(kImportando));
            verificaCancelamento();
            const QString sql = QStringLiteral("DELETE FROM ") + tabelaAtual;
            if (carga) {
                carga->Executa(sql);
            } else {
                TQuery q(m_db);
                q.SetText(sql);
                q.ExecSQL();
            }
        }
        for (int i = 0; i < cargas.size(); ++i) {
            const TCarga &c = cargas[i];
            tabelaAtual = c.tabela;
            const QString texto = QStringLiteral("Importando tabela: ") + c.tabela;
            progresso(i, int(cargas.size()), texto);
            verificaCancelamento();
            if (c.colunas.isEmpty() || c.linhas.isEmpty()) continue;
            for (qsizetype de = 0; de < c.linhas.size(); de += kLinhasPorBloco) {
                if (de > 0) {
                    progresso(i, int(cargas.size()), texto);
                    verificaCancelamento();
                }
                const QList<QList<QVariant>> bloco =
                    de == 0 && c.linhas.size() <= kLinhasPorBloco ? c.linhas : c.linhas.mid(de, kLinhasPorBloco);
                if (carga) carga->Insere(c.tabela, c.colunas, bloco);
                else insereLinhas(*m_db, c.tabela, c.colunas, bloco);
            }
        }
        tabelaAtual.clear();
        progresso(int(cargas.size()), int(cargas.size()), QString());
        verificaCancelamento();
        commitFalhou = !carga;
        if (carga) carga->Commit();
        else tr->Commit();
        commitFalhou = false;
        ok = true;
    } catch (const TRestauracaoCancelada &) {
        cancelada = true;
    } catch (const Exception &e) {
        progresso(int(cargas.size()), int(cargas.size()), QString());
        prompt().error(S(kProblemas) + nl() + (tabelaAtual.isEmpty() ? QString() : tabelaAtual + ": ") + e.Message());
    }
    if (cancelada) progresso(int(cargas.size()), int(cargas.size()), QString());
    // A commit refused by Firebird through the driver leaves its transaction
    // open in the engine, out of the driver's reach: a new attachment ends it,
    // undoing its work.
    if (commitFalhou && (m_db->ServerType == BD_FireBird || m_db->ServerType == BD_Interbase)) {
        try {
            m_db->Reconnect();
        } catch (const Exception &) {
        }
    }
    LiberaListaTabelas();
    if (ok) prompt().information(S(kRestaurado));
    if (cancelada) prompt().information(S(kCancelada));
    return ok;
}
