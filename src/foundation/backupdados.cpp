/*
 * Writes a backup of every table of the database as an archive of compressed entries: a one-row
 * descriptor entry first, then one entry per table. Each table is read only when its entry is
 * written, and all of them are read inside one transaction. It also picks and remembers the backup
 * folder in CONFIGBD.INI. The interactive entry points choose a file through a replaceable
 * chooser. On PostgreSQL they call ExportaBackup or ImportaBackup; on other servers they call the
 * XML export or import. A counter shows whether an interactive backup or restore is running.
 */
#include "backupdados.h"
#include "backupinterno.h"
#include "rotinasprograma.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "foundation/support/settings.h"
#include "foundation/support/tarefa.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <optional>

using namespace BackupInterno;

namespace {

const char *const kConcluida = "Exportação das tabelas concluída!";
const char *const kTabelasFalhas = "As tabelas abaixo não puderam ser copiadas e ficaram fora do backup:";

// Set while an interactive backup or restore runs.
int g_emAndamento = 0;
// The count rises when the scope opens and falls on every exit, exceptions included. Nested
// operations each add one, so BackupEmAndamento stays true while any of them is still running.
struct TEmAndamento {
    TEmAndamento() { ++g_emAndamento; }
    ~TEmAndamento() { --g_emAndamento; }
};

// A function-local static built on first use. It stays empty until SetEscolheArquivoBackup stores
// a chooser.
TEscolheArquivoBackup &escolha() {
    static TEscolheArquivoBackup f;
    return f;
}

} // namespace

// ---- TVulXMLBackup -------------------------------------------------------

TVulXMLBackup::TVulXMLBackup(TConexao *db, const TDicionarioClass *dic)
    : m_db(db ? db : GetDatabase()), m_dic(dic ? dic : DicionarioPadrao()) {}

QString TVulXMLBackup::NomeSugerido(const QDateTime &quando, const QString &executavel) {
    return QStringLiteral("BKP_6_") + executavel + '_' + quando.toString(QStringLiteral("dd-MM-yy_hh-mm")) +
           QStringLiteral(".BKP");
}

// "dd/MM/yyyy hh:mm:ss" is 19 characters, so left(20) keeps only the first digit of the seconds
// appended after it. Second 7 gives ":07" then "7"; second 42 gives ":42" then "4".
QString TVulXMLBackup::DataHoraDescritor(const QDateTime &quando) {
    return (quando.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QString::number(quando.time().second()))
        .left(20);
}

QString TVulXMLBackup::SenhaArquivo() {
    // The value comes from the Backup/SenhaArquivo setting, with a built-in fallback when the
    // setting is absent.
    return TRegistroWin().BuscaRegistro(QStringLiteral("Backup"), QStringLiteral("SenhaArquivo"), "tavernsplicked");
}

namespace {
// A relative path is refused even when it names an existing folder.
bool pastaValida(const QString &p) { return !p.isEmpty() && QFileInfo(p).isAbsolute() && QFileInfo(p).isDir(); }
} // namespace

QString TVulXMLBackup::PastaGuardada() {
    const QString ini = AppPaths::file(QStringLiteral("CONFIGBD.INI"));
    // Returns empty, read by callers as "nothing stored", when the configuration file is missing
    // or the stored path fails pastaValida.
    if (!QFileInfo::exists(ini)) return QString();
    const QString pasta = TIniFile(ini).ReadString(QStringLiteral("BACKUP"), QStringLiteral("CAMINHO")).trimmed();
    return pastaValida(pasta) ? pasta : QString();
}

QString TVulXMLBackup::LeArquivo() {
    const QString ini = AppPaths::file(QStringLiteral("CONFIGBD.INI"));
    // A missing configuration is not created for this: the answer then holds for this time only.
    const bool temIni = QFileInfo::exists(ini);
    QString pasta = PastaGuardada();
    // Loops until a valid folder is in hand, so there is no way out without one. Each round offers
    // the base folder, and a cancelled prompt falls back to it.
    while (!pastaValida(pasta)) {
        QString resposta = AppPaths::base();
        if (!prompt().input(QStringLiteral("Diretório do Backup?"), QStringLiteral("Confirme ou altere o diretório do Backup"),
                            resposta))
            resposta = AppPaths::base();
        resposta = resposta.trimmed();
        // Creation is only offered for an absolute path that does not exist yet.
        if (QFileInfo(resposta).isAbsolute() && !QFileInfo::exists(resposta) &&
            prompt().yesNo(QStringLiteral("O diretório ") + resposta + QStringLiteral(" não existe. Deseja criá-lo?")))
            QDir().mkpath(resposta);
        if (!pastaValida(resposta)) {
            prompt().warning(QStringLiteral("Diretório Inválido!"));
            continue;
        }
        pasta = resposta;
        if (temIni) {
            TIniFile(ini).WriteString(QStringLiteral("BACKUP"), QStringLiteral("CAMINHO"), resposta);
            // The value is written and then read back. The read value replaces the typed one only
            // when it is valid, so a failed write still leaves this run a usable folder.
            const QString lido = TIniFile(ini).ReadString(QStringLiteral("BACKUP"), QStringLiteral("CAMINHO")).trimmed();
            if (pastaValida(lido)) pasta = lido;
        }
    }
    return pasta;
}

void TVulXMLBackup::progresso(int i, int n, const QString &texto) {
    // With no callback, pending events are processed so the interface keeps responding during long
    // reads.
    if (Progresso) Progresso(i, n, texto);
    else ProcessaEventos();
}

bool TVulXMLBackup::ExportaTabelasParaXML(const QString &arquivo) {
    QList<TEntradaArquivo> entradas;
    {
        const QDateTime agora = QDateTime::currentDateTime();
        // The descriptor holds one row of three varchar(20) columns: the date stamp, the
        // executable's file name and the version.
        const QList<QVariant> desc{DataHoraDescritor(agora),
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName(), PegaVersao(0)};
        bool feito = false;
        const QByteArray pacote = escrevePacote({"LOG_DATAHORA", "LOG_PROJETO", "LOG_VERSAOSISTEMA"},
                                                {tc_Varchar, tc_Varchar, tc_Varchar}, {20, 20, 20},
                                                [&](QList<QVariant> &l) {
                                                    // The first call fills the row and returns true; the
                                                    // second returns false, so the packet holds exactly
                                                    // one row.
                                                    if (feito) return false;
                                                    l = desc;
                                                    return feito = true;
                                                });
        entradas.append({QString::fromLatin1(kDescritor) + QStringLiteral(".XML"), [pacote] {
                             // The writer appends the whole descriptor packet on its first call.
                             // It returns false every time, meaning nothing more follows.
                             return [pacote, dado = false](QByteArray &out) mutable {
                                 if (!dado) out += pacote;
                                 dado = true;
                                 return false;
                             };
                         }});
    }
    const QStringList tabelas = GetTabelasBanco(m_db, false);
    QStringList falhas;
    // Every table is read in one transaction, on Firebird a snapshot: rows
    // others commit meanwhile can't leave a child without its parent, which
    // would make the archive one that can't be restored. It lasts until the
    // archive is written: each table is read as its entry is compressed.
    std::optional<TTransacao> leitura;
    // A transaction is opened only when none is active; otherwise the caller's transaction carries
    // the reads and is left untouched.
    if (!m_db->InTransaction()) leitura.emplace(*m_db);
    // A table that can't be read is left out, named; the others are read as
    // their entries are compressed, their columns as the dictionary has them.
    for (int t = 0; t < tabelas.size(); ++t) {
        const QString tabela = tabelas[t].toUpper();
        if (tabela == QLatin1String(kSemImagem)) continue;
        try {
            ExigeIdentificador(tabela);
            TQuery q(m_db);
            // WHERE 1 = 0 checks that the name is an identifier and that the table opens, without
            // reading any rows. A failure is recorded and the table gets no entry.
            q.SetText(QStringLiteral("SELECT * FROM ") + tabelas[t] + QStringLiteral(" WHERE 1 = 0"));
            q.Open();
        } catch (const Exception &e) {
            falhas << tabela + QStringLiteral(": ") + e.Message();
            continue;
        }
        // n counts every table, skipped ones included, so progress is measured against the full
        // list.
        const int n = int(tabelas.size());
        entradas.append({tabela + QStringLiteral(".XML"), [this, t, n, tabela, sql = tabelas[t]] {
                             progresso(t, n, QStringLiteral("Tabela ") + tabela);
                             // Shared with the row producer so the query lives as long as the
                             // packet reads from it.
                             auto q = std::make_shared<TQuery>(m_db);
                             q->SetLeituraCorrida(true);
                             q->SetText(QStringLiteral("SELECT * FROM ") + sql);
                             q->Open();
                             QStringList nomes;
                             QList<TTypeCampo> tipos;
                             QList<int> larguras;
                             for (int i = 0; i < q->FieldCount(); ++i) {
                                 nomes << q->FieldName(i).toUpper();
                                 // A column the dictionary lacks, or any column when there is no
                                 // dictionary, goes out as varchar with width 0.
                                 const int c = m_dic ? m_dic->GetIndexCampo(tabela, nomes.last()) : -1;
                                 tipos << (c >= 0 ? m_dic->GetTypeCampo(tabela, c) : tc_Varchar);
                                 larguras << (c >= 0 ? m_dic->GetTamanhoCampo(tabela, c) : 0);
                             }
                             auto pacote = std::make_shared<TPacote>(nomes, tipos, larguras, [q](QList<QVariant> &l) {
                                 // Each call copies the current row and then advances, ending at
                                 // Eof.
                                 if (q->Eof()) return false;
                                 l.clear();
                                 for (int i = 0; i < q->FieldCount(); ++i) l << q->Field(i);
                                 q->Next();
                                 return true;
                             });
                             return std::function<bool(QByteArray &)>(
                                 [pacote](QByteArray &out) { return pacote->parte(out, qsizetype(1) << 20); });
                         }});
    }
    const bool existia = QFileInfo::exists(arquivo);
    try {
        gravaArquivo(arquivo, entradas);
    } catch (const Exception &e) {
        // The transaction ends before any message is shown, so a waiting prompt does not keep it
        // open.
        leitura.reset();
        // Only a file this run created is removed; a file that already existed is not deleted.
        if (!existia) QFile::remove(arquivo);
        prompt().error(e.Message());
        return false;
    }
    leitura.reset();
    progresso(int(tabelas.size()), int(tabelas.size()), QString());
    // A backup that lacks a table must not pass for a whole one.
    if (!falhas.isEmpty()) {
        prompt().warning(S(kTabelasFalhas) + nl() + falhas.join(nl()));
        return false;
    }
    // FMostraMensagem controls only the success message; failures are always reported.
    if (FMostraMensagem) prompt().information(S(kConcluida));
    return true;
}

// ---- The interactive operations ------------------------------------------

void SetEscolheArquivoBackup(TEscolheArquivoBackup f) { escolha() = std::move(f); }

QString EscolheArquivoBackup(bool salvar, const QString &titulo, const QString &pasta, const QString &sugestao) {
    // With no chooser set this returns empty, which every caller treats as no file chosen.
    return escolha() ? escolha()(salvar, titulo, pasta, sugestao) : QString();
}

bool BackupEmAndamento() { return g_emAndamento > 0; }

namespace {
// Where the backups are written; choosing a file to restore asks nothing
// about folders when none is stored yet.
QString pastaRestauracao() {
    const QString pasta = TVulXMLBackup::PastaGuardada();
    // Falls back to the application's BACKUP folder, so no folder question is asked here.
    return pasta.isEmpty() ? AppPaths::folder(QStringLiteral("BACKUP")) : pasta;
}
} // namespace

void CriaBackupInterativo(TConexao *db, TProgressoBackup progresso) {
    const TEmAndamento andamento;
    TVulXMLBackup b(db);
    b.Progresso = std::move(progresso);
    // LeArquivo may prompt for a folder before the server type or the PostgreSQL tool is checked.
    b.FDiretorioBackup = TVulXMLBackup::LeArquivo();
    TConexao &c = db ? *db : *GetDatabase();
    const QString nome = TVulXMLBackup::NomeSugerido(QDateTime::currentDateTime(), RetornaExecutavelSemExtensao());
    if (c.ServerType == BD_PostgreSQL) {
        if (!programaPresente(0)) {
            prompt().information(QStringLiteral("Não foi possível prosseguir com o backup"));
            return;
        }
        const QString f = EscolheArquivoBackup(true, QStringLiteral("Arquivo de Backup"), b.FDiretorioBackup, nome);
        if (f.isEmpty()) {
            prompt().information(QStringLiteral("Necessário informar o diretório do backup "));
            return;
        }
        b.ExportaBackup(f);
        return;
    }
    const QString f = EscolheArquivoBackup(true, QStringLiteral("Arquivo de Backup"), b.FDiretorioBackup, nome);
    if (!f.isEmpty()) b.ExportaTabelasParaXML(f);
}

int RestauraBackupPostgres(TConexao *db, TProgressoBackup progresso, TCancelamento *cancelamento) {
    // Returns -1 when programaPresente(1) fails or the import fails, 0 when no file is chosen, and
    // 1 on success. It does not raise the in-progress count itself.
    if (!programaPresente(1)) return -1;
    const QString f = EscolheArquivoBackup(false, QStringLiteral("Arquivo de backup"), pastaRestauracao(), QString());
    if (f.isEmpty()) {
        prompt().information(QStringLiteral("Necessário informar o arquivo de backup"));
        return 0;
    }
    TVulXMLBackup b(db);
    b.Progresso = std::move(progresso);
    b.Cancelamento = cancelamento;
    return b.ImportaBackup(f) ? 1 : -1;
}

void RestauraBackupInterativo(TConexao *db, TProgressoBackup progresso, TCancelamento *cancelamento) {
    const TEmAndamento andamento;
    TConexao &c = db ? *db : *GetDatabase();
    if (c.ServerType == BD_PostgreSQL) {
        // The result is dropped here. On PostgreSQL an empty choice is reported to the user;
        // below, on other servers, it returns silently.
        RestauraBackupPostgres(&c, std::move(progresso), cancelamento);
        return;
    }
    const QString f = EscolheArquivoBackup(false, QStringLiteral("Arquivo de backup"), pastaRestauracao(), QString());
    if (f.isEmpty()) return;
    TVulXMLBackup b(&c);
    b.Progresso = std::move(progresso);
    b.Cancelamento = cancelamento;
    b.ImportaXMLparaTabelas(f);
}
