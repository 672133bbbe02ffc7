#include "backupdados.h"
#include "backupinterno.h"
#include "foundation/db/cargafirebird.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "dmtemplateconexao.h"
#include "foundation/schema/dicionario.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include <QHash>
#include <QSet>
#include <QIODevice>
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
const char *const kLendo = "Lendo o backup…";
const char *const kAusentesNoBackup = "O backup não contém as tabelas abaixo, que ficarão como estão no banco de dados:";
const char *const kArquivoMudou = "O arquivo foi alterado durante a restauração.";
const char *const kSemDescritor = "O arquivo não contém o descritor do backup (LOG_BACKUP.XML).";
const char *const kDescritorVazio = "O descritor do backup não tem nenhuma linha.";
const char *const kSemTabelas = "Nenhuma entrada do arquivo é uma tabela do sistema: ";
const char *const kCampoAlheio = "O campo %1 não é da tabela %2: a entrada não contém os dados dessa tabela.";
const char *const kSemChave = "Faltam os campos da chave da tabela %1 (%2): a entrada não contém os dados dessa tabela.";
const char *const kTipoAlheio = "O campo %1.%2 está declarado como \"%3\", que não serve para o tipo do campo na tabela.";
const char *const kCancelamentoTardio =
    "O cancelamento chegou quando a restauração já estava sendo concluída e não foi atendido.";
const char *const kConcluindo = "Concluindo a restauração do backup. Esta etapa já não pode ser cancelada.";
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


// Reads c's entry of the archive, its rows handed to recebe a block at a
// time: as c says (a second reading), or by the quick reader first and the
// general one when it gives up (c.direta tells which read it); novo then
// forgets what the quick one handed out.
void leEntrada(TArquivoBackup &zip, TCarga &c, bool decidida, const TRecebeLinhas &recebe,
               const std::function<void()> &novo = {}) {
    // The archive opened again must still hold the entry where it was.
    const auto mudou = [&] { return Exception(S(kConteudoInvalido) + nl() + c.nome + nl() + S(kArquivoMudou)); };
    if (zip.nomes().value(c.entrada) != c.nome) throw mudou();
    bool lida = false;
    zip.le(c.entrada, [&](QIODevice &d) {
        lida = leCarga(d, c.direta, c.tabela, decidida ? c.colunas : QStringList(), c.aceita, recebe, c.confere);
    });
    if (lida) return;
    if (decidida) throw mudou();
    c.direta = false;
    if (novo) novo();
    zip.le(c.entrada, [&](QIODevice &d) { leCarga(d, false, c.tabela, {}, c.aceita, recebe, c.confere); });
}

} // namespace

// The archive as read and checked, before the database is touched.
struct TVulXMLBackup::TLeitura {
    QString arquivo;
    TCarga descritor;
    QList<TCarga> cargas;            // the tables to restore
    QStringList faltamNoArquivo;     // tables of the database the archive lacks
};

// On any thread: the token is read without a lock.
void TVulXMLBackup::verificaCancelamento() const {
    if (Cancelamento) Cancelamento->Confere();
}

bool TVulXMLBackup::ImportaXMLparaTabelas(const QString &arquivo) {
    TLeitura l;
    if (!leRestauracao(arquivo, l)) return false;
    ordenaRestauracao(l);
    if (!confirmaRestauracao(l)) return false;
    return gravaRestauracao(l);
}

// What a table of the archive is here, found where the connection and the
// dictionary live: the dictionary's name of it (empty: not a table of
// ours), whether the database has it, and the columns taken with their types.
struct TVulXMLBackup::TDestino {
    QString tabela;
    bool existe = false;
    QHash<QString, TTypeCampo> tipos;   // by the column's name in capitals
    QSet<QString> conhecidas;           // the table's columns, in the dictionary or the database
    QStringList chave;                  // its key's columns the database has
};

TVulXMLBackup::TDestino TVulXMLBackup::destino(const QString &tabela, const QStringList &existentes) const {
    TDestino d;
    if (tabela.isEmpty() || !m_dic || m_dic->GetIndexArrayTab(tabela) < 0) return d;
    d.tabela = m_dic->GetNomeTabelaA(tabela).toUpper();
    d.existe = existentes.contains(d.tabela, Qt::CaseInsensitive);
    const TTabelas *t = m_dic->Tabela(d.tabela);
    if (t)
        for (const TCampos &c : t->Campos) d.conhecidas.insert(c.NomeCampo.toUpper());
    if (!d.existe) return d;
    const QStringList vivas = colunasTabela(*m_db, d.tabela);
    for (const QString &v : vivas) d.conhecidas.insert(v.toUpper());
    if (t) {
        for (const TCampos &c : t->Campos)
            if (vivas.contains(c.NomeCampo, Qt::CaseInsensitive)) d.tipos.insert(c.NomeCampo.toUpper(), c.TipoCampo);
        for (const TCamposPK &k : t->CamposPK)
            if (vivas.contains(k.NomeCampo, Qt::CaseInsensitive)) d.chave << k.NomeCampo.toUpper();
    }
    return d;
}

// Reads and checks everything, values included; false (the reason shown) for
// an archive that can't be restored whole. The file is read on a worker
// while this thread keeps its window alive; the catalogue and the dictionary
// are asked here, table by table, as the worker comes to them.
bool TVulXMLBackup::leRestauracao(const QString &arquivo, TLeitura &l) {
    QStringList noArquivo, faltamNoBanco;
    QString erro;
    bool cancelada = false;
    try {
        const QStringList existentes = GetTabelasBanco(m_db, false);
        progresso(0, 1, S(kLendo));
        TTrabalhador trabalhador;
        l.arquivo = arquivo;
        auto futuro = trabalhador.Executa([&] {
            bool temDescritor = false;
            TArquivoBackup zip(arquivo);
            qint64 guardado = 0;
            for (int i = 0; i < zip.nomes().size(); ++i) {
                const QString &nome = zip.nomes()[i];
                const QString tabela = entradaTabela(nome);
                TCarga c;
                c.entrada = i;
                c.nome = nome;
                // Rows are held up to a limit; the tables past it are read
                // here only to be checked, and again as they are written.
                bool guarda = true;
                qsizetype lidas = 0;
                auto recebe = [&](TCarga &bloco) {
                    c.colunas = bloco.colunas;
                    lidas += bloco.linhas.size();
                    if (guarda) c.linhas.append(std::move(bloco.linhas));
                    verificaCancelamento();
                };
                auto esquece = [&] {
                    c.linhas.clear();
                    lidas = 0;
                };
                if (tabela == QLatin1String(kDescritor)) {
                    c.tabela = tabela;
                    c.aceita = [](const QString &, TTypeCampo &) { return true; };
                    leEntrada(zip, c, false, recebe, esquece);
                    l.descritor = std::move(c);
                    temDescritor = true;
                    continue;
                }
                verificaCancelamento();
                TDestino d;
                TTrabalhador::NoChamador([&] { d = destino(tabela, existentes); });
                if (d.tabela.isEmpty()) continue;
                if (!noArquivo.contains(d.tabela)) noArquivo << d.tabela;
                c.tabela = d.tabela;
                // Every column must be the table's, typed as it can take: an
                // entry holding another table's rows would load nothing and
                // leave the table emptied.
                c.aceita = [d](const QString &col, TTypeCampo &tipo) {
                    const QString nome = col.toUpper();
                    const auto it = d.tipos.constFind(nome);
                    if (it != d.tipos.cend()) {
                        tipo = *it;
                        return true;
                    }
                    if (!d.conhecidas.contains(nome))
                        throw EConteudoBackup(QString::fromUtf8(kCampoAlheio).arg(col, d.tabela));
                    return false;
                };
                c.confere = [d, aceita = c.aceita](const QString &col, const QString &tipo, const QString &subtipo) {
                    TTypeCampo daTabela = tc_Varchar;
                    if (!aceita(col, daTabela) || tipo.isEmpty() || tipoDeclaradoServe(daTabela, tipo, subtipo)) return;
                    throw EConteudoBackup(QString::fromUtf8(kTipoAlheio).arg(d.tabela, col, tipo));
                };
                guarda = d.existe && guardado + zip.tamanho(i) <= limiteEntradas().emMemoria;
                if (guarda) guardado += zip.tamanho(i);
                // A table the database lacks is still read, so a damaged file is refused.
                leEntrada(zip, c, false, recebe, esquece);
                // Rows or columns without the key's: not this table's packet.
                if (!c.colunas.isEmpty() || lidas > 0) {
                    QStringList faltam;
                    for (const QString &k : d.chave)
                        if (!c.colunas.contains(k, Qt::CaseInsensitive)) faltam << k;
                    if (!faltam.isEmpty())
                        throw Exception(S(kConteudoInvalido) + nl() + arquivo + nl() + nome + nl() +
                                        QString::fromUtf8(kSemChave).arg(d.tabela, faltam.join(QStringLiteral(", "))));
                }
                if (!d.existe) {
                    faltamNoBanco << d.tabela;
                    continue;
                }
                if (guarda) {
                    c.entrada = -1;
                    for (auto &linha : c.linhas)
                        if (linha.size() < c.colunas.size()) linha.resize(c.colunas.size());
                }
                l.cargas << std::move(c);
            }
            // Without a table of ours it is no backup of this system.
            const QString invalido = S(kConteudoInvalido) + nl() + arquivo + nl();
            if (!temDescritor) throw Exception(invalido + S(kSemDescritor));
            if (l.descritor.linhas.isEmpty())
                throw Exception(invalido + l.descritor.nome + nl() + S(kDescritorVazio));
            if (noArquivo.isEmpty()) {
                QStringList outras;
                for (const QString &n : zip.nomes())
                    if (entradaTabela(n) != QLatin1String(kDescritor)) outras << n;
                const QString lista = outras.isEmpty() ? QStringLiteral("o arquivo só contém o descritor.")
                                      : outras.size() > 10 ? outras.mid(0, 10).join(QStringLiteral(", ")) + QStringLiteral(", …")
                                                           : outras.join(QStringLiteral(", ")) + '.';
                throw Exception(invalido + S(kSemTabelas) + lista);
            }
        });
        trabalhador.Aguarda(futuro, TEspera());
        futuro.get();
        // PRODSERVICOIMAGEM is never written, so it is never missed.
        for (const QString &t : existentes) {
            if (!m_dic || m_dic->GetIndexArrayTab(t) < 0) continue;
            const QString nome = m_dic->GetNomeTabelaA(t).toUpper();
            if (nome != QLatin1String(kSemImagem) && !noArquivo.contains(nome) && !l.faltamNoArquivo.contains(nome))
                l.faltamNoArquivo << nome;
        }
    } catch (const ETarefaCancelada &) {
        cancelada = true;
    } catch (const Exception &e) {
        erro = e.Message();
    }
    progresso(1, 1, QString());
    if (cancelada) {
        prompt().information(S(kCancelada));
        return false;
    }
    if (!erro.isEmpty()) {
        prompt().error(erro);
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

namespace {

// Replaces the tables on db in one transaction: a failure or a cancel leaves
// the database as it was. passo shows where it is and throws
// ETarefaCancelada on a cancel. On Firebird the rows go in through the
// client library, in a transaction of its own that it rolls back itself on
// a failure.
void gravaTabelas(TConexao &db, const QString &arquivo, QList<TCarga> &cargas, bool compilada,
                  const std::function<void(int, int, const QString &)> &passo, const std::function<void()> &semVolta,
                  QString &tabelaAtual, bool &commitFalhou) {
    const bool direto = !db.InTransaction() && TCargaFirebird::Disponivel(db);
    std::unique_ptr<TCargaFirebird> carga;
    std::optional<TTransacao> tr;
    if (direto) carga = std::make_unique<TCargaFirebird>(db, compilada ? TFormaCarga::PedidoCompilado : TFormaCarga::Sql);
    else tr.emplace(db);
    for (int i = int(cargas.size()) - 1; i >= 0; --i) {
        tabelaAtual = cargas[i].tabela;
        // The wait window shows up before the deletes, which take a while on big tables.
        passo(0, int(cargas.size()), S(kImportando));
        const QString sql = QStringLiteral("DELETE FROM ") + tabelaAtual;
        if (carga) {
            carga->Executa(sql);
        } else {
            TQuery q(&db);
            q.SetText(sql);
            q.ExecSQL();
        }
    }
    std::unique_ptr<TArquivoBackup> zip;
    for (int i = 0; i < cargas.size(); ++i) {
        TCarga &c = cargas[i];
        tabelaAtual = c.tabela;
        const QString texto = QStringLiteral("Importando tabela: ") + c.tabela;
        passo(i, int(cargas.size()), texto);
        if (c.colunas.isEmpty()) continue;
        bool primeiro = true;
        auto insere = [&](const QStringList &colunas, const QList<QList<QVariant>> &linhas) {
            for (qsizetype de = 0; de < linhas.size(); de += kLinhasPorBloco) {
                if (!primeiro) passo(i, int(cargas.size()), texto);
                primeiro = false;
                const QList<QList<QVariant>> bloco =
                    de == 0 && linhas.size() <= kLinhasPorBloco ? linhas : linhas.mid(de, kLinhasPorBloco);
                if (carga) carga->Insere(c.tabela, colunas, bloco);
                else insereLinhas(db, c.tabela, colunas, bloco);
            }
        };
        if (c.entrada < 0) {
            insere(c.colunas, c.linhas);
            continue;
        }
        // Read again as it inflates, a block of rows at a time.
        if (!zip) zip = std::make_unique<TArquivoBackup>(arquivo);
        leEntrada(*zip, c, true, [&](TCarga &bloco) {
            if (bloco.linhas.isEmpty()) passo(i, int(cargas.size()), texto);
            else insere(bloco.colunas, bloco.linhas);
        });
    }
    tabelaAtual.clear();
    passo(int(cargas.size()), int(cargas.size()), QString());
    // From here the commit can't be undone: a cancel is refused, and said so.
    semVolta();
    commitFalhou = !carga;
    if (carga) carga->Commit();
    else tr->Commit();
    commitFalhou = false;
}

} // namespace

bool TVulXMLBackup::gravaRestauracao(TLeitura &l) {
    QList<TCarga> &cargas = l.cargas;
    const int n = int(cargas.size());
    bool ok = false, commitFalhou = false, cancelada = false;
    QString tabelaAtual;
    // Within a transaction its caller holds, the restore is a part of it: on
    // that connection, here.
    const bool aqui = m_db->InTransaction();
    // On the caller's thread, wherever the tables are written.
    const auto passo = [this](int i, int total, const QString &texto) {
        TTrabalhador::NoChamador([&] { progresso(i, total, texto); });
        verificaCancelamento();
    };
    const auto semVolta = [this, n] {
        if (Cancelamento && !Cancelamento->Fecha()) throw ETarefaCancelada();
        TTrabalhador::NoChamador([&] { progresso(n, n, S(kConcluindo)); });
    };
    try {
        if (aqui) {
            gravaTabelas(*m_db, l.arquivo, cargas, CargaCompilada, passo, semVolta, tabelaAtual, commitFalhou);
        } else {
            // Otherwise on a worker, with a connection of its own opened and
            // closed there (set up here, where the main one lives), while this
            // thread keeps its window alive. The main connection holds no
            // transaction, so nothing of it stands in the way of the deletes,
            // and it reads the restored rows once they are committed.
            auto propria = std::make_shared<TConexaoPropria>(*m_db);
            const auto trabalhador = TConexaoPropria::Trabalhador(propria);
            auto futuro = trabalhador->Executa([&] {
                gravaTabelas(propria->Conexao(), l.arquivo, cargas, CargaCompilada, passo, semVolta, tabelaAtual,
                             commitFalhou);
            });
            trabalhador->Aguarda(futuro, TEspera());
            futuro.get();
        }
        ok = true;
        progresso(n, n, QString());
    } catch (const ETarefaCancelada &) {
        cancelada = true;
    } catch (const Exception &e) {
        progresso(n, n, QString());
        prompt().error(S(kProblemas) + nl() + (tabelaAtual.isEmpty() ? QString() : tabelaAtual + ": ") + e.Message());
    }
    if (cancelada) progresso(n, n, QString());
    // A commit refused by Firebird through the driver leaves its transaction
    // open in the engine, out of the driver's reach: a new attachment ends it,
    // undoing its work. The worker's attachment went with its connection.
    if (aqui && commitFalhou && (m_db->ServerType == BD_FireBird || m_db->ServerType == BD_Interbase)) {
        try {
            m_db->Reconnect();
        } catch (const Exception &) {
        }
    }
    LiberaListaTabelas();
    // A cancel that came once the commit was under way: the restore is done.
    if (ok)
        prompt().information(S(kRestaurado) + (Cancelamento && Cancelamento->Recusado()
                                                    ? nl() + S(kCancelamentoTardio) : QString()));
    if (cancelada) prompt().information(S(kCancelada));
    return ok;
}
