// Backup archives and dumps: what goes in comes back, a bad archive changes nothing.
#include "apoio.h"
#include "leitoresexternos.h"
#include "desktopbrasileiro.h"
#include "relebanco.h"
#include "foundation/backupdados.h"
#include "foundation/backupinterno.h"
#include "foundation/db/cargafirebird.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/inifile.h"
#include "foundation/support/settings.h"
#include "foundation/support/tarefa.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <array>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <zip.h>

using namespace testdb;
using apoio::conta;
using apoio::PromptRoteiro;
using apoio::programasPostgres;

namespace {

// A table of every column type and a child table with a key to it.
TDicionarioClass dicionario() {
    TDicionarioClass d;
    d.SetNomeTabela("BKTIPOS", "Tipos");
    d.AdicionaCampos("BKTIPOS", "TIP_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    d.AdicionaCampos("BKTIPOS", "TIP_SIGLA", tc_Char, 2, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("BKTIPOS", "TIP_NOME", tc_Varchar, 60, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("BKTIPOS", "TIP_VALOR", tc_Float, 0, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("BKTIPOS", "TIP_DATA", tc_Data, 0, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("BKTIPOS", "TIP_HORA", tc_Time, 0, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("BKTIPOS", "TIP_MOMENTO", tc_DateTime, 0, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("BKTIPOS", "TIP_TEXTO", tc_Memo, 0, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("BKTIPOS", "TIP_IMAGEM", tc_Blob, 0, "", tc_Dados, 0, {}, false);
    d.SetNomeTabela("BKITENS", "Itens");
    d.AdicionaCampos("BKITENS", "ITE_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    d.AdicionaCampos("BKITENS", "TIP_CODIGO", tc_Integer, 0, "", tc_Dados, 0, {"BKTIPOS"}, false);
    d.AdicionaCampos("BKITENS", "ITE_NOME", tc_Varchar, 30, "", tc_Dados, 0, {}, true);
    return d;
}

// Firebird keeps blobs as text blobs of the database's character set, so the
// bytes are every control and ASCII character plus accented UTF-8.
QByteArray bytesTodos() {
    QByteArray b;
    for (int i = 1; i < 128; ++i) b.append(char(i));
    return b + QString("ção").toUtf8();
}

void insereTipo(TConexao &c, int cod, const QVariantList &v) {
    TQuery q(&c);
    q.SetText("INSERT INTO BKTIPOS (TIP_CODIGO, TIP_SIGLA, TIP_NOME, TIP_VALOR, TIP_DATA, TIP_HORA, TIP_MOMENTO, "
              "TIP_TEXTO, TIP_IMAGEM) VALUES (:C, :S, :N, :V, :D, :H, :M, :T, :I)");
    q.ParamByName("C", cod);
    const QStringList n{"S", "N", "V", "D", "H", "M", "T", "I"};
    for (int i = 0; i < n.size(); ++i) q.ParamByName(n[i], v.value(i));
    q.ExecSQL();
}

void insereItem(TConexao &c, int cod, const QVariant &tipo, const QString &nome) {
    TQuery q(&c);
    q.SetText("INSERT INTO BKITENS (ITE_CODIGO, TIP_CODIGO, ITE_NOME) VALUES (:C, :T, :N)");
    q.ParamByName("C", cod);
    q.ParamByName("T", tipo);
    q.ParamByName("N", nome);
    q.ExecSQL();
}

// Every row of both tables as text, for before/after comparisons.
QStringList conteudo(TConexao &c) {
    QStringList r;
    for (const char *sql : {"SELECT * FROM BKTIPOS ORDER BY TIP_CODIGO", "SELECT * FROM BKITENS ORDER BY ITE_CODIGO"}) {
        TQuery q(&c);
        q.SetText(sql);
        q.Open();
        while (!q.Eof()) {
            QStringList l;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const QVariant v = q.Field(i);
                l << (v.isNull() ? QString("<null>")
                      : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                      : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2)
                                                          : v.toString());
            }
            r << l.join('|');
            q.Next();
        }
    }
    return r;
}

// A name with every character an attribute value must escape, and accents.
const QString kNomeEscapes = QString::fromUtf8("x<y>&\"z\"\tw\r\nção €");

// A database with the two tables and rows that use every type, accents, NULLs and blobs.
struct BancoBackup {
    Fresh db;
    TDicionarioClass dic = dicionario();
    explicit BancoBackup(bool comChave = true, Engine motor = Engine::Firebird) : db(motor) {
        criaTabelasDicionario(db.conn(), dic, {"BKTIPOS", "BKITENS"}, comChave);
    }
    void preenche() {
        insereTipo(db.conn(), 1,
                   {"SP", "Ação Çãoé", 1234.56, QDate(2026, 12, 11), QTime(4, 45, 7),
                    QDateTime(QDate(2026, 1, 31), QTime(23, 59, 58)), "Observação longa\ncom \"aspas\" & <tags>",
                    bytesTodos()});
        insereTipo(db.conn(), 2, {QVariant(), QVariant(), 0.0, QVariant(), QVariant(), QVariant(), QVariant(),
                                  QVariant()});
        insereTipo(db.conn(), 3, {"RJ", "", -0.01, QDate(1900, 1, 1), QTime(0, 0), QVariant(), "", QByteArray()});
        insereTipo(db.conn(), 4, {"MG", kNomeEscapes, 1e-7, QVariant(), QVariant(), QVariant(), QVariant(),
                                  QVariant()});
        insereItem(db.conn(), 10, 1, "Item um");
        insereItem(db.conn(), 11, QVariant(), "Sem tipo");
    }
    // compilada: Firebird takes the rows by the compiled store request, else by SQL.
    TVulXMLBackup backup(bool compilada = true) {
        TVulXMLBackup b(&db.conn(), &dic);
        b.CargaCompilada = compilada;
        return b;
    }
};

QString executa(const QString &prog, const QStringList &args, int *codigo = nullptr) {
    QProcess p;
    p.start(prog, args);
    p.waitForFinished(60000);
    if (codigo) *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// An archive written by hand, with the program's own password unless told
// otherwise; an empty one stores the entries without encryption.
void escreveZip(const QString &arquivo, const QList<QPair<QString, QByteArray>> &entradas,
                const QByteArray &senha = TVulXMLBackup::SenhaArquivo().toUtf8()) {
    int erro = 0;
    zip_t *z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    ASSERT_NE(z, nullptr);
    for (const auto &[n, d] : entradas) {
        zip_source_t *s = zip_source_buffer(z, d.constData(), zip_uint64_t(d.size()), 0);
        const zip_int64_t i = zip_file_add(z, n.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        if (!senha.isEmpty()) zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, senha.constData());
    }
    ASSERT_EQ(zip_close(z), 0);
}

// The entries of an archive, decrypted, in its order.
QList<QPair<QString, QByteArray>> entradasDe(const QString &arquivo) {
    QList<QPair<QString, QByteArray>> r;
    int erro = 0;
    zip_t *z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY, &erro);
    if (!z) return r;
    const QByteArray senha = TVulXMLBackup::SenhaArquivo().toUtf8();
    zip_set_default_password(z, senha.constData());
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray b(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, b.data(), st.size);
            zip_fclose(f);
        }
        r.append({QString::fromUtf8(st.name), b});
    }
    zip_discard(z);
    return r;
}

// Rows enough for the table's entry to span many compressed blocks.
QByteArray linhasMuitas() {
    QByteArray b = "<DATAPACKET><ROWDATA>";
    for (int i = 1; i <= 3000; ++i)
        b += "<ROW ITE_CODIGO=\"" + QByteArray::number(i) + "\" ITE_NOME=\"item " + QByteArray::number(i * 7919 % 10007) + "\"/>";
    return b + "</ROWDATA></DATAPACKET>";
}

// Flips bytes in the middle of the file, or cuts its second half off.
void danifica(const QString &arquivo, bool corta) {
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadWrite));
    QByteArray b = a.readAll();
    if (corta) {
        b.truncate(b.size() / 2);
    } else {
        for (qsizetype i = b.size() / 2; i < b.size() / 2 + 16; ++i) b[i] = char(~b[i]);
    }
    a.resize(0);
    a.seek(0);
    a.write(b);
}

QByteArray descritor() {
    return "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS/></METADATA><ROWDATA>"
           "<ROW LOG_DATAHORA=\"11/12/2026 04:45:077\" LOG_PROJETO=\"PROG\" LOG_VERSAOSISTEMA=\"1.0.0.0\"/>"
           "</ROWDATA></DATAPACKET>";
}

} // namespace

TEST(Backup, SuggestedNameAndDescriptorDate) {
    const QDateTime quando(QDate(2026, 12, 11), QTime(4, 45, 7));
    EXPECT_EQ(TVulXMLBackup::NomeSugerido(quando, "PROG"), "BKP_6_PROG_11-12-26_04-45.BKP");
    // Seconds twice (two digits, then without the leading zero), cut to 20 characters.
    EXPECT_EQ(TVulXMLBackup::DataHoraDescritor(quando), "11/12/2026 04:45:077");
    EXPECT_EQ(TVulXMLBackup::DataHoraDescritor(QDateTime(QDate(2026, 12, 11), QTime(4, 45, 35))),
              "11/12/2026 04:45:353");
}

// The whole round trip on embedded Firebird, with an outside reader checking the archive.
TEST(Backup, ArchiveRoundTripKeepsEveryTypeAndOpensWithUnzip) {
    TempHome home;
    DesktopBrasileiro desktop;   // numbers in files must not follow it
    ASSERT_TRUE(desktop.ok) << "locale pt_BR.UTF-8 ausente";
    PromptRoteiro pr;
    BancoBackup b;
    b.preenche();
    const QStringList antes = conteudo(b.db.conn());
    const QString arquivo = home.path() + "/copia.BKP";
    {
        QFile outro(home.path() + "/OUTRO.XML");
        ASSERT_TRUE(outro.open(QIODevice::WriteOnly));
        outro.write("<outro/>");
    }
    ASSERT_TRUE(b.backup().ExportaTabelasParaXML(arquivo));
    EXPECT_EQ(pr.p->last(), "Exportação das tabelas concluída!");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(arquivo).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(QFile::exists(home.path() + "/OUTRO.XML"));

    const QString senha = TVulXMLBackup::SenhaArquivo();
    EXPECT_EQ(senha, "tavernsplicked");
    int codigo = 0;
    const QString lista = executa("unzip", {"-Z1", arquivo}, &codigo);
    EXPECT_EQ(codigo, 0);
    QStringList nomes = lista.split('\n', Qt::SkipEmptyParts);
    nomes.sort();
    EXPECT_EQ(nomes, QStringList({"BKITENS.XML", "BKTIPOS.XML", "LOG_BACKUP.XML"})) << lista.toStdString();
    // Unzipped, each table is the owner's only: the mode stored with every entry is 0600.
    const QStringList modos = executa("zipinfo", {arquivo}, &codigo).split('\n').filter(".XML");
    EXPECT_EQ(codigo, 0);
    ASSERT_EQ(modos.size(), 3);
    for (const QString &m : modos) EXPECT_TRUE(m.startsWith("-rw------- ")) << m.toStdString();
    const QString tipos = executa("unzip", {"-p", "-P", senha, arquivo, "BKTIPOS.XML"}, &codigo);
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(tipos.contains("TIP_NOME=\"Ação Çãoé\"")) << tipos.toStdString();
    EXPECT_TRUE(tipos.contains("TIP_VALOR=\"1234.56\"")) << tipos.toStdString();
    EXPECT_TRUE(tipos.contains("TIP_MOMENTO=\"20260131 235958\""));
    EXPECT_TRUE(tipos.contains("<ROW TIP_CODIGO=\"2\" TIP_VALOR=\"0\"/>")) << "NULLs are left out, zeros kept";
    executa("unzip", {"-p", "-P", "errada", arquivo, "BKTIPOS.XML"}, &codigo);
    EXPECT_NE(codigo, 0);
    // An outside XML reader takes the packet and gets every value back as it was.
    {
        QXmlStreamReader x(tipos);
        QStringList nomes;
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"ROW")
                nomes << x.attributes().value("TIP_NOME").toString();
        EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
        EXPECT_EQ(nomes, QStringList({"Ação Çãoé", "", "", kNomeEscapes}));
    }

    // Changes after the backup are undone by the restore.
    execSql(b.db.conn(), "DELETE FROM BKITENS WHERE ITE_CODIGO = 10");
    execSql(b.db.conn(), "UPDATE BKTIPOS SET TIP_NOME = 'mudado', TIP_IMAGEM = NULL");
    insereItem(b.db.conn(), 99, 3, "Novo");
    pr.p->clear();
    ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(arquivo));
    EXPECT_EQ(conteudo(b.db.conn()), antes);
    ASSERT_EQ(pr.p->shown.size(), 2);
    // The time as it reads, not as the descriptor stores it (seconds twice).
    EXPECT_TRUE(QRegularExpression("^Backup criado em \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d para o sistema ")
                    .match(pr.p->shown[0].text)
                    .hasMatch())
        << pr.p->shown[0].text.toStdString();
    EXPECT_TRUE(pr.p->shown[0].text.endsWith(".\r\nDeseja restaurar esse backup?"));
    EXPECT_EQ(pr.p->last(), "Backup restaurado com sucesso!");

    // No to the confirmation changes nothing and says nothing more.
    execSql(b.db.conn(), "DELETE FROM BKITENS");
    pr.p->clear();
    pr.p->answers = {PromptAnswer::No};
    EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(arquivo));
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS"), 0);
    EXPECT_EQ(pr.p->shown.size(), 1);
}

// Another user commits a parent and its child while the backup reads: the
// archive holds the tables as they were when it began, so it restores whole.
TEST(Backup, RowsCommittedDuringTheBackupStayOutOfIt) {
    TempHome home;
    PromptRoteiro pr;
    BancoBackup b;
    b.preenche();
    const QStringList antes = conteudo(b.db.conn());
    std::unique_ptr<TConexao> outro = b.db.another();
    TVulXMLBackup bk = b.backup();
    bk.FMostraMensagem = false;
    int chamadas = 0;
    bk.Progresso = [&](int, int, const QString &) {
        if (chamadas++ != 1) return;   // after the first table was read
        outro->StartTransaction();
        insereTipo(*outro, 50, {"BA", "Novo pai"});
        insereItem(*outro, 500, 50, "Novo filho");
        outro->Commit();
    };
    const QString arquivo = home.path() + "/durante.BKP";
    ASSERT_TRUE(bk.ExportaTabelasParaXML(arquivo));
    EXPECT_GT(chamadas, 2);
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS WHERE ITE_CODIGO = 500"), 1);
    ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(arquivo)) << pr.p->last().toStdString();
    EXPECT_EQ(conteudo(b.db.conn()), antes);
}

// A row the database refuses half-way through: every table stays as it was.
TEST(Backup, AFailureInTheMiddleOfARestoreLeavesTheDatabaseAsItWas) {
    TempHome home;
    PromptRoteiro pr;
    const QString dupla = home.path() + "/dupla.BKP", longa = home.path() + "/longa.BKP";
    {
        BancoBackup semChave(false);
        semChave.preenche();
        insereItem(semChave.db.conn(), 11, 1, "Repetido");   // the key repeats: the insert fails late
        ASSERT_TRUE(semChave.backup().ExportaTabelasParaXML(dupla));
    }
    // A name longer than the column: the engine refuses it as the row goes in.
    escreveZip(longa, {{"LOG_BACKUP.XML", descritor()},
                       {"BKITENS.XML", "<DATAPACKET><ROWDATA><ROW ITE_CODIGO=\"1\" ITE_NOME=\"curto\"/>"
                                       "<ROW ITE_CODIGO=\"2\" ITE_NOME=\"" + QByteArray(31, 'x') +
                                           "\"/></ROWDATA></DATAPACKET>"}});
    BancoBackup b;
    insereTipo(b.db.conn(), 7, {"MG", "Antigo"});
    insereItem(b.db.conn(), 70, 7, "Antigo");
    const QStringList antes = conteudo(b.db.conn());
    for (const bool sql : {false, true}) {
        for (const QString &arquivo : {dupla, longa}) {
            SCOPED_TRACE((sql ? "SQL " : "pedido compilado ") + arquivo.toStdString());
            pr.p->clear();
            EXPECT_FALSE(b.backup(!sql).ImportaXMLparaTabelas(arquivo));
            EXPECT_EQ(conteudo(b.db.conn()), antes);
            EXPECT_EQ(pr.p->shown.last().kind, "error");
            EXPECT_TRUE(pr.p->last().startsWith("Problemas ao restaurar o backup!\r\nBKITENS")) << pr.p->last().toStdString();
            EXPECT_FALSE(b.db.conn().InTransaction());
        }
    }
}

// The Firebird loader's transaction is the connection's open one while it
// lasts: nothing else opens one meanwhile, and it ends with the loader.
TEST(Backup, TheFirebirdLoadersTransactionIsTheConnectionsOpenOne) {
    BancoBackup b;
    TConexao &c = b.db.conn();
    for (const TFormaCarga forma : {TFormaCarga::PedidoCompilado, TFormaCarga::Sql}) {
        {
            TCargaFirebird carga(c, forma);
            EXPECT_TRUE(c.InTransaction());
            EXPECT_THROW(TTransacao outra(c), EDatabaseError);
            EXPECT_THROW(c.StartTransaction(), EDatabaseError);
            carga.Insere("BKTIPOS", {"TIP_CODIGO"}, {{forma == TFormaCarga::Sql ? 2 : 1}});
            carga.Commit();
            EXPECT_FALSE(c.InTransaction());
        }
        {
            TCargaFirebird carga(c, forma);
            carga.Insere("BKTIPOS", {"TIP_CODIGO"}, {{9}});
        }   // not committed: undone
        EXPECT_FALSE(c.InTransaction());
    }
    EXPECT_EQ(linhas(c, "SELECT TIP_CODIGO FROM BKTIPOS ORDER BY 1"), QStringList({"1", "2"}));
    c.StartTransaction();
    EXPECT_THROW(TCargaFirebird carga(c), EDatabaseError);
    c.Rollback();
}

// Many rows go in by blocks (and a last partial one): every type, NULL and accent survives.
TEST(Backup, ManyRowsOfEveryTypeComeBackWhole) {
    TempHome home;
    PromptRoteiro pr;
    BancoBackup b;
    const QList<QVariantList> modelos = {
        {"SP", "Ação Çãoé", 1234.56, QDate(2026, 12, 11), QTime(4, 45, 7), QDateTime(QDate(2026, 1, 31), QTime(23, 59, 58)),
         "Observação\ncom \"aspas\" & <tags>", bytesTodos()},
        {QVariant(), QVariant(), 0.0, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {"RJ", "", -0.01, QDate(1900, 1, 1), QTime(0, 0), QVariant(), "", QByteArray()},
    };
    b.db.conn().StartTransaction();
    for (int i = 1; i <= 347; ++i) {
        QVariantList v = modelos[i % 3];
        if (!v[1].isNull()) v[1] = v[1].toString() + QString::number(i);
        insereTipo(b.db.conn(), i, v);
        insereItem(b.db.conn(), 1000 + i, i % 5 ? QVariant(i) : QVariant(), "Item " + QString::number(i));
    }
    b.db.conn().Commit();
    const QStringList antes = conteudo(b.db.conn());
    const QString arquivo = home.path() + "/muitas.BKP";
    ASSERT_TRUE(b.backup().ExportaTabelasParaXML(arquivo));
    // Firebird takes the rows by a compiled store request or, where that can't
    // be built, by SQL blocks and single rows: both give the same tables.
    for (const bool sql : {false, true}) {
        SCOPED_TRACE(sql ? "SQL" : "pedido compilado");
        execSql(b.db.conn(), "DELETE FROM BKITENS");
        execSql(b.db.conn(), "DELETE FROM BKTIPOS");
        ASSERT_TRUE(b.backup(!sql).ImportaXMLparaTabelas(arquivo)) << pr.p->last().toStdString();
        EXPECT_EQ(conteudo(b.db.conn()), antes);
    }
}

// A unique index the backup's rows break refuses them: the whole restore is
// undone, the index stays as it was, and a good archive then goes in.
TEST(Backup, AUniqueIndexTheRowsBreakUndoesTheRestore) {
    TempHome home;
    PromptRoteiro pr;
    const QString boa = home.path() + "/boa.BKP", dupla = home.path() + "/dupla.BKP";
    {
        BancoBackup origem;
        origem.preenche();
        ASSERT_TRUE(origem.backup().ExportaTabelasParaXML(boa));
        insereItem(origem.db.conn(), 12, 1, "Item um");   // a name repeated
        ASSERT_TRUE(origem.backup().ExportaTabelasParaXML(dupla));
    }
    BancoBackup b;
    execSql(b.db.conn(), "CREATE UNIQUE INDEX IXBKNOME ON BKITENS (ITE_NOME)");
    insereTipo(b.db.conn(), 7, {"MG", "Antigo"});
    insereItem(b.db.conn(), 70, 7, "Antigo");
    const QStringList antes = conteudo(b.db.conn());
    pr.p->clear();
    EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(dupla));
    EXPECT_EQ(conteudo(b.db.conn()), antes);
    EXPECT_EQ(pr.p->shown.last().kind, "error");
    EXPECT_TRUE(pr.p->last().startsWith("Problemas ao restaurar o backup!\r\nBKITENS: ")) << pr.p->last().toStdString();
    EXPECT_TRUE(pr.p->last().contains("IXBKNOME")) << pr.p->last().toStdString();
    EXPECT_FALSE(b.db.conn().InTransaction());
    EXPECT_ANY_THROW(insereItem(b.db.conn(), 71, 7, "Antigo"));   // and it still refuses a duplicate

    EXPECT_TRUE(b.backup().ImportaXMLparaTabelas(boa)) << pr.p->last().toStdString();
    EXPECT_NE(conteudo(b.db.conn()), antes);
    EXPECT_ANY_THROW(insereItem(b.db.conn(), 72, 1, "Item um"));
}

// Archives that must be refused before anything is asked or deleted.
TEST(Backup, BadArchivesAreRefusedWithAMessageAndChangeNothing) {
    TempHome home;
    BancoBackup b;
    b.preenche();
    const QStringList antes = conteudo(b.db.conn());
    const QByteArray tabela = "<DATAPACKET><ROWDATA><ROW ITE_CODIGO=\"1\" ITE_NOME=\"x\"/></ROWDATA></DATAPACKET>";
    struct Caso {
        const char *nome;
        std::function<void(const QString &)> cria;
        QString mensagem;
        // The archive's format checks a key by one byte of a random header: a
        // wrong key passes it once in 256 archives, and its data then reads
        // as damaged. Such an archive is written again; three in a row can't.
        bool chaveSorteada = false;
    };
    const QString f = home.path() + "/ruim.BKP";
    // The password may be the question: the file named, and the entry when it opened.
    const QString invalido = "O arquivo escolhido não é um backup válido ou a senha do backup não confere.\r\n" + f;
    // It is not: what is wrong is named instead.
    const QString errado = "O arquivo escolhido não é um backup válido.\r\n" + f + "\r\n";
    // An entry's name written twice, the second over the bytes of another name.
    const auto repetida = [&](const QString &f, const QByteArray &outro) {
        escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", tabela}, {outro, tabela}});
        if (outro.compare("BKITENS.XML", Qt::CaseInsensitive) == 0) return;
        QFile a(f);
        ASSERT_TRUE(a.open(QIODevice::ReadWrite));
        const QByteArray b = a.readAll().replace(outro, "BKITENS.XML");
        a.resize(0);
        a.seek(0);
        a.write(b);
    };
    const QList<Caso> casos{
        {"pasta acima", [&](const QString &f) { escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"../BKITENS.XML", tabela}}); },
         "O arquivo de backup contém um nome de arquivo não permitido: ../BKITENS.XML"},
        {"subpasta", [&](const QString &f) { escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"x/BKITENS.XML", tabela}}); },
         "O arquivo de backup contém um nome de arquivo não permitido: x/BKITENS.XML"},
        {"senha errada", [&](const QString &f) { escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", tabela}}, "outra"); },
         invalido + "\r\nLOG_BACKUP.XML\r\nA senha do arquivo não confere.", true},
        {"xml quebrado", [&](const QString &f) { escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", "<DATAPACKET><ROWDATA><ROW"}}); },
         errado + "BKITENS.XML\r\nConteúdo danificado (linha 1, coluna 25)."},
        {"não é XML", [&](const QString &f) { escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", "ITE_CODIGO;ITE_NOME\n1;x\n"}}); },
         errado + "BKITENS.XML\r\nConteúdo danificado (linha 1, coluna 1)."},
        {"nome repetido", [&](const QString &f) { repetida(f, "BKITENX.XML"); },
         errado + "O arquivo contém mais de uma entrada com o mesmo nome."},
        {"nome repetido noutra caixa", [&](const QString &f) { repetida(f, "bkitens.xml"); },
         errado + "O arquivo contém mais de uma entrada com o nome bkitens.xml."},
        {"sem descritor", [&](const QString &f) { escreveZip(f, {{"BKITENS.XML", tabela}}); },
         errado + "O arquivo não contém o descritor do backup (LOG_BACKUP.XML)."},
        {"descritor vazio", [&](const QString &f) {
             escreveZip(f, {{"LOG_BACKUP.XML", "<DATAPACKET><ROWDATA/></DATAPACKET>"}, {"BKITENS.XML", tabela}}); },
         errado + "LOG_BACKUP.XML\r\nO descritor do backup não tem nenhuma linha."},
        // Stored without encryption and damaged: the password can't be what is wrong.
        {"sem cifra e danificado", [&](const QString &f) {
             escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", linhasMuitas()}}, "");
             danifica(f, false); }, errado},
        {"valor que não é número", [&](const QString &f) {
             escreveZip(f, {{"LOG_BACKUP.XML", descritor()},
                            {"BKITENS.XML", "<DATAPACKET><ROWDATA><ROW ITE_CODIGO=\"um\"/></ROWDATA></DATAPACKET>"}}); },
         errado + "BKITENS.XML\r\nBKITENS.ITE_CODIGO: um"},
        {"não é zip", [&](const QString &f) { QFile a(f); a.open(QIODevice::WriteOnly); a.write("texto qualquer"); },
         errado + "O arquivo não é um arquivo compactado (zip)."},
        // A good archive damaged on the disk, in its middle or cut short: its
        // descriptor read with the password, so the damage is named instead.
        {"danificado", [&](const QString &f) { escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", linhasMuitas()}});
             danifica(f, false); }, errado + "BKITENS.XML\r\n"},   // the CRC or the inflate notices first, as the bytes fall
        {"cortado", [&](const QString &f) { escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", linhasMuitas()}});
             danifica(f, true); }, errado},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        for (int vez = 1;; ++vez) {
            PromptRoteiro pr;
            QFile::remove(f);
            c.cria(f);
            EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(f));
            ASSERT_EQ(pr.p->shown.size(), 1);
            EXPECT_EQ(pr.p->shown[0].kind, "error");
            EXPECT_EQ(conteudo(b.db.conn()), antes);
            if (c.chaveSorteada && vez < 3 &&
                pr.p->last().endsWith(QStringLiteral("Os dados compactados estão danificados.")))
                continue;
            EXPECT_TRUE(pr.p->last().startsWith(c.mensagem)) << pr.p->last().toStdString();
            // What went wrong is said in Portuguese, never as the zip library's English ("No error").
            EXPECT_FALSE(pr.p->last().contains("error", Qt::CaseInsensitive)) << pr.p->last().toStdString();
            // The cause follows the file (and the entry), and the password is named only in its case.
            if (c.mensagem.startsWith("O arquivo escolhido")) {
                EXPECT_GE(pr.p->last().count("\r\n"), 2) << pr.p->last().toStdString();
            }
            EXPECT_EQ(pr.p->last().contains("senha"), c.chaveSorteada) << pr.p->last().toStdString();
            break;
        }
    }
}

// Files of tables the dictionary does not define are skipped; child elements are read like attributes.
TEST(Backup, UnknownTablesAreSkippedAndChildElementsRead) {
    TempHome home;
    PromptRoteiro pr;
    BancoBackup b;
    b.preenche();
    execSql(b.db.conn(), "CREATE TABLE ESTRANHA (E INTEGER)");
    const QString f = home.path() + "/manual.BKP";
    escreveZip(f, {{"LOG_BACKUP.XML", descritor()},
                   {"ESTRANHA.XML", "<DATAPACKET><ROWDATA><ROW E=\"1\"/></ROWDATA></DATAPACKET>"},
                   {"bkitens.xml", "<DATAPACKET><ROWDATA><ROW><ITE_CODIGO>5</ITE_CODIGO><ITE_NOME>Filho é</ITE_NOME>"
                                   "</ROW></ROWDATA></DATAPACKET>"}});
    ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(f));
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM ESTRANHA"), 0);
    TQuery q(&b.db.conn());
    q.SetText("SELECT ITE_CODIGO, TIP_CODIGO, ITE_NOME FROM BKITENS");
    q.Open();
    EXPECT_EQ(q.AsInteger("ITE_CODIGO"), 5);
    EXPECT_TRUE(q.IsNull("TIP_CODIGO"));
    EXPECT_EQ(q.AsString("ITE_NOME"), "Filho é");
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKTIPOS"), 4) << "a table left out of the archive stays";
}

namespace {

// Records the default answer of each yes/no question.
struct PromptComPadrao : ScriptedPrompt {
    QList<bool> padroes;
    bool yesNo(const QString &t, const QString &c, bool padraoSim) override {
        padroes << padraoSim;
        return ScriptedPrompt::yesNo(t, c, padraoSim);
    }
};

struct RoteiroComPadrao {
    std::shared_ptr<PromptComPadrao> p = std::make_shared<PromptComPadrao>();
    std::shared_ptr<IPrompt> antigo = setPrompt(p);
    ~RoteiroComPadrao() { setPrompt(antigo); }
};

QByteArray pacoteItens(int de, int n) {
    QByteArray x = "<DATAPACKET><ROWDATA>";
    for (int i = de; i < de + n; ++i)
        x += "<ROW ITE_CODIGO=\"" + QByteArray::number(i) + "\" TIP_CODIGO=\"1\" ITE_NOME=\"Item do backup\"/>";
    return x + "</ROWDATA></DATAPACKET>";
}

const QByteArray kPacoteTipo = "<DATAPACKET><ROWDATA><ROW TIP_CODIGO=\"1\" TIP_NOME=\"Tipo do backup\"/></ROWDATA></DATAPACKET>";

class BackupMotor : public ::testing::TestWithParam<Engine> {};

// The archive limits changed for one test, as they were after it however it ends.
struct LimiteDoTeste {
    BackupInterno::TLimiteEntradas &l = BackupInterno::limiteEntradas();
    const BackupInterno::TLimiteEntradas guardado = l;
    ~LimiteDoTeste() { l = guardado; }
};

} // namespace

// The archive's tables are compared with the database's before anything is replaced.
TEST_P(BackupMotor, AnArchiveWithoutOurTablesIsRefusedAndOneLackingSomeIsRestoredOnlyOnRequest) {
    TempHome home;
    BancoBackup b(true, GetParam());
    b.preenche();
    const QStringList antes = conteudo(b.db.conn());
    const QString vazio = home.path() + "/vazio.BKP", parcial = home.path() + "/parcial.BKP";
    escreveZip(vazio, {{"LOG_BACKUP.XML", descritor()}, {"ESTRANHA.XML", "<DATAPACKET><ROWDATA/></DATAPACKET>"}});
    escreveZip(parcial, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", pacoteItens(5, 1)}});
    {
        PromptRoteiro pr;
        EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(vazio));
        ASSERT_EQ(pr.p->shown.size(), 1) << "refused before the confirmation";
        EXPECT_EQ(pr.p->shown[0].kind, "error");
        EXPECT_EQ(pr.p->last(), "O arquivo escolhido não é um backup válido.\r\n" + vazio +
                                    "\r\nNenhuma entrada do arquivo é uma tabela do sistema: ESTRANHA.XML.");
        EXPECT_EQ(conteudo(b.db.conn()), antes);
    }
    const QString pergunta = "O backup não contém as tabelas abaixo, que ficarão como estão no banco de dados:\r\n"
                             "BKTIPOS\r\nDeseja restaurar o backup mesmo assim?";
    {
        // Named and asked after the confirmation, No by default; No changes nothing.
        RoteiroComPadrao pr;
        pr.p->answers = {PromptAnswer::Yes, PromptAnswer::No};
        EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(parcial));
        ASSERT_EQ(pr.p->shown.size(), 2) << pr.p->last().toStdString();
        EXPECT_EQ(pr.p->shown[1].text, pergunta);
        EXPECT_EQ(pr.p->padroes, (QList<bool>{true, false}));
        EXPECT_EQ(conteudo(b.db.conn()), antes);
    }
    {
        // Yes: the archive's table is replaced, the other stays.
        PromptRoteiro pr;
        pr.p->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
        EXPECT_TRUE(b.backup().ImportaXMLparaTabelas(parcial)) << pr.p->last().toStdString();
        EXPECT_EQ(pr.p->shown[1].text, pergunta);
        EXPECT_EQ(linhas(b.db.conn(), "SELECT ITE_CODIGO, TIP_CODIGO, ITE_NOME FROM BKITENS"),
                  QStringList({"5|1|Item do backup"}));
        EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKTIPOS"), 4);
    }
}

// A table dropped from the database (through the SQL runner) can't take the
// archive's rows: the whole restore is refused and the structure check
// offered; No leaves it there, Yes runs it, and the restore then goes through.
TEST_P(BackupMotor, ATableTheDatabaseLacksFailsTheWholeRestoreAndOffersTheStructureCheck) {
    TempHome home;
    PromptRoteiro pr;
    BancoBackup b(true, GetParam());
    b.preenche();
    const QString arquivo = home.path() + "/inteiro.BKP";
    escreveZip(arquivo, {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", kPacoteTipo}, {"BKITENS.XML", pacoteItens(5, 1)}});
    execSql(b.db.conn(), "DROP TABLE BKITENS");
    LiberaListaTabelas();
    const QStringList antes = linhas(b.db.conn(), "SELECT TIP_CODIGO, TIP_NOME FROM BKTIPOS ORDER BY TIP_CODIGO");
    const QString recusa = "Erro ao importar as tabelas\r\nAs tabelas abaixo não existem no banco de dados:\r\n"
                           "BKITENS\r\nVerifique a estrutura das tabelas (\"Verificar estrutura de tabelas\" na "
                           "configuração da conexão) e restaure o backup novamente.\r\n\r\n"
                           "Deseja verificar a estrutura das tabelas agora?";
    pr.p->clear();
    pr.p->answers = {PromptAnswer::No};
    EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(arquivo));
    ASSERT_EQ(pr.p->shown.size(), 1);
    EXPECT_EQ(pr.p->shown.last().kind, "question");
    EXPECT_EQ(pr.p->last(), recusa);
    EXPECT_EQ(linhas(b.db.conn(), "SELECT TIP_CODIGO, TIP_NOME FROM BKTIPOS ORDER BY TIP_CODIGO"), antes);
    EXPECT_FALSE(TabelaCriadaBanco(&b.db.conn(), "BKITENS"));
    EXPECT_FALSE(b.db.conn().InTransaction());

    pr.p->clear();
    pr.p->answers = {PromptAnswer::Yes};
    EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(arquivo));
    EXPECT_EQ(pr.p->texts().value(0), recusa);
    EXPECT_TRUE(TabelaCriadaBanco(&b.db.conn(), "BKITENS"));
    EXPECT_EQ(linhas(b.db.conn(), "SELECT TIP_CODIGO, TIP_NOME FROM BKTIPOS ORDER BY TIP_CODIGO"), antes);
    EXPECT_FALSE(b.db.conn().InTransaction());

    pr.p->clear();
    pr.p->answers = {PromptAnswer::Yes};
    EXPECT_TRUE(b.backup().ImportaXMLparaTabelas(arquivo)) << pr.p->texts().join(" / ").toStdString();
    EXPECT_EQ(linhas(b.db.conn(), "SELECT ITE_CODIGO, ITE_NOME FROM BKITENS"), QStringList({"5|Item do backup"}));
}

// An entry whose packet is not its table's (another table's bytes, as a user
// rewrote a good archive with a zip tool; foreign, key-less or mistyped
// columns) is refused before anything is replaced, the file and the entry
// named: taken, it would empty its table and load nothing.
TEST_P(BackupMotor, AnEntryThatIsNotItsTablesPacketIsRefusedAndChangesNothing) {
    TempHome home;
    BancoBackup b(true, GetParam());
    b.preenche();
    // The program's own archive, as the embedded engine's backup writes it.
    const QString boa = home.path() + "/boa.BKP";
    {
        PromptRoteiro pr;
        BancoBackup origem;
        origem.preenche();
        ASSERT_TRUE(origem.backup().ExportaTabelasParaXML(boa)) << pr.p->texts().join(" / ").toStdString();
    }
    const QList<QPair<QString, QByteArray>> entradas = entradasDe(boa);
    ASSERT_EQ(entradas.size(), 3);
    const auto bytes = [&](const QString &nome) {
        for (const auto &[n, d] : entradas)
            if (n == nome) return d;
        return QByteArray();
    };
    // The archive with that entry's bytes replaced, stored without encryption.
    const auto com = [&](const QString &nome, const QByteArray &d) {
        QList<QPair<QString, QByteArray>> r = entradas;
        for (auto &e : r)
            if (e.first == nome) e.second = d;
        return r;
    };
    const QByteArray cabecalho = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    const QString errado = "O arquivo escolhido não é um backup válido.\r\n";
    struct Caso {
        const char *nome;
        QList<QPair<QString, QByteArray>> entradas;
        QString entrada, motivo;
    };
    const QList<Caso> casos{
        {"a entrada de outra tabela", com("BKTIPOS.XML", bytes("BKITENS.XML")), "BKTIPOS.XML",
         "O campo ITE_CODIGO não é da tabela BKTIPOS: a entrada não contém os dados dessa tabela."},
        {"um campo alheio", com("BKITENS.XML", "<DATAPACKET><ROWDATA><ROW ITE_CODIGO=\"5\" ITE_NOME=\"x\" UF_SIGLA=\"SP\"/>"
                                               "</ROWDATA></DATAPACKET>"),
         "BKITENS.XML", "O campo UF_SIGLA não é da tabela BKITENS: a entrada não contém os dados dessa tabela."},
        {"sem a chave", com("BKITENS.XML", "<DATAPACKET><ROWDATA><ROW TIP_CODIGO=\"1\" ITE_NOME=\"x\"/>"
                                          "</ROWDATA></DATAPACKET>"),
         "BKITENS.XML",
         "Faltam os campos da chave da tabela BKITENS (ITE_CODIGO): a entrada não contém os dados dessa tabela."},
        {"um tipo que não serve", com("BKITENS.XML", cabecalho + "<FIELD attrname=\"ITE_CODIGO\" fieldtype=\"string\" "
                                                     "WIDTH=\"20\"/><FIELD attrname=\"ITE_NOME\" fieldtype=\"string\"/>"
                                                     "</FIELDS></METADATA><ROWDATA><ROW ITE_CODIGO=\"5\" ITE_NOME=\"x\"/>"
                                                     "</ROWDATA></DATAPACKET>"),
         "BKITENS.XML",
         "O campo BKITENS.ITE_CODIGO está declarado como \"string\", que não serve para o tipo do campo na tabela."},
        {"bytes num texto", com("BKTIPOS.XML", cabecalho + "<FIELD attrname=\"TIP_CODIGO\" fieldtype=\"i4\"/>"
                                               "<FIELD attrname=\"TIP_NOME\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
                                               "</FIELDS></METADATA><ROWDATA/></DATAPACKET>"),
         "BKTIPOS.XML",
         "O campo BKTIPOS.TIP_NOME está declarado como \"bin.hex\", que não serve para o tipo do campo na tabela."},
    };
    execSql(b.db.conn(), "UPDATE BKTIPOS SET TIP_NOME = 'depois do backup' WHERE TIP_CODIGO = 3");
    const QStringList antes = conteudo(b.db.conn());
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString f = home.path() + "/trocada.BKP";
        QFile::remove(f);
        escreveZip(f, c.entradas, "");
        PromptRoteiro pr;
        pr.p->answers = {PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes};
        EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(f));
        ASSERT_EQ(pr.p->shown.size(), 1) << "refused before the confirmation: " << pr.p->texts().join(" / ").toStdString();
        EXPECT_EQ(pr.p->shown[0].kind, "error");
        EXPECT_EQ(pr.p->last(), errado + f + "\r\n" + c.entrada + "\r\n" + c.motivo);
        EXPECT_EQ(conteudo(b.db.conn()), antes);
    }
    // The program's own archive, its entries stored again as they were, restores whole.
    const QString refeita = home.path() + "/refeita.BKP";
    escreveZip(refeita, entradas, "");
    PromptRoteiro pr;
    EXPECT_TRUE(b.backup().ImportaXMLparaTabelas(refeita)) << pr.p->last().toStdString();
    EXPECT_NE(conteudo(b.db.conn()), antes);
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKTIPOS"), 4);
}

// "Cancelar" while the archive is read, before the first table, inside a big
// table's blocks of rows or just before the commit: the database stays as it
// was, and says so. The restore's transaction is on a connection of its own.
TEST_P(BackupMotor, ACancelledRestoreLeavesTheDatabaseAsItWas) {
    TempHome home;
    BancoBackup b(true, GetParam());
    b.preenche();
    const QStringList antes = conteudo(b.db.conn());
    const QString arquivo = home.path() + "/grande.BKP";
    escreveZip(arquivo, {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", kPacoteTipo}, {"BKITENS.XML", pacoteItens(1, 12000)}});
    // Steps: the reading and its end, the two deletes, BKTIPOS, BKITENS' three blocks of rows, then the end.
    for (const int passo : {1, 3, 5, 6, 7, 9}) {
        SCOPED_TRACE(passo);
        PromptRoteiro pr;
        TVulXMLBackup bk = b.backup();
        int passos = 0, emTransacao = 0;
        QStringList textos;
        TCancelamento cancelamento;
        bk.Cancelamento = &cancelamento;
        bk.Progresso = [&](int, int, const QString &t) {
            ++passos;
            textos << t;
            emTransacao += !TConexao::ComTransacaoAberta().isEmpty();
            if (passos == passo) cancelamento.Cancela();
        };
        EXPECT_FALSE(bk.ImportaXMLparaTabelas(arquivo));
        EXPECT_EQ(passos, passo + 1) << "the wait window is told the work ended";
        EXPECT_EQ(emTransacao, qMax(0, passo - 2)) << "every table is written in the one transaction";
        EXPECT_EQ(textos.last(), "");
        EXPECT_EQ(pr.p->shown.last().kind, "information");
        EXPECT_EQ(pr.p->last(), "Restauração do backup cancelada. O banco de dados não foi alterado.");
        EXPECT_EQ(conteudo(b.db.conn()), antes);
        EXPECT_FALSE(b.db.conn().InTransaction());
        EXPECT_EQ(TConexao::ComTransacaoAberta(), QStringList());
        if (passo == 9) {
            EXPECT_EQ(textos.mid(0, 9),
                      QStringList({"Lendo o backup…", "", "Importando backup de arquivos!", "Importando backup de arquivos!",
                                   "Importando tabela: BKTIPOS", "Importando tabela: BKITENS",
                                   "Importando tabela: BKITENS", "Importando tabela: BKITENS", ""}));
        }
    }
    // Past the last step the commit is under way: the window is told so, a
    // cancel then is refused, and the outcome is the restore done, said so.
    PromptRoteiro pr;
    TVulXMLBackup bk = b.backup();
    TCancelamento tarde;
    bk.Cancelamento = &tarde;
    QStringList textos;
    const QString concluindo = "Concluindo a restauração do backup. Esta etapa já não pode ser cancelada.";
    bk.Progresso = [&](int, int, const QString &t) {
        textos << t;
        if (t == concluindo) tarde.Cancela();
    };
    ASSERT_TRUE(bk.ImportaXMLparaTabelas(arquivo)) << pr.p->last().toStdString();
    EXPECT_EQ(textos.mid(textos.size() - 3), QStringList({"", concluindo, ""}));
    EXPECT_TRUE(tarde.Fechado());
    EXPECT_FALSE(tarde.Cancelado());
    EXPECT_EQ(pr.p->last(), "Backup restaurado com sucesso!\r\nO cancelamento chegou quando a restauração já estava "
                            "sendo concluída e não foi atendido.");
    EXPECT_EQ(pr.p->shown.last().kind, "information");
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS"), 12000);
}

// The caller's thread goes on with its events (its window paints, a timer
// ticks) while the archive is read and while its tables are written; the
// wait window is told each step there, and the main connection, holding no
// transaction meanwhile, stands in no one's way and sees the rows after.
// A descriptor of many rows keeps the reading going past the wait's first moment.
TEST_P(BackupMotor, TheCallersThreadKeepsItsEventsWhileTheArchiveIsReadAndWritten) {
    TempHome home;
    PromptRoteiro pr;
    BancoBackup b(true, GetParam());
    b.preenche();
    const int n = GetParam() == Engine::Firebird ? 30000 : 10000;
    const QString arquivo = home.path() + "/eventos.BKP";
    QByteArray longo = descritor();
    longo.insert(longo.indexOf("</ROWDATA>"), QByteArray("<ROW LOG_PROJETO=\"PROG\"/>").repeated(200000));
    escreveZip(arquivo, {{"LOG_BACKUP.XML", longo}, {"BKTIPOS.XML", kPacoteTipo}, {"BKITENS.XML", pacoteItens(1, n)}});
    int lendo = 0, gravando = 0, foraDaJanela = 0;
    int *fase = nullptr;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        if (fase) ++*fase;
    });
    relogio.start(1);
    TVulXMLBackup bk = b.backup();
    bk.Progresso = [&](int, int, const QString &t) {
        foraDaJanela += QThread::currentThread() != QCoreApplication::instance()->thread() || b.db.conn().InTransaction();
        fase = t == "Lendo o backup…" ? &lendo : t.startsWith("Importando") ? &gravando : nullptr;
    };
    ASSERT_TRUE(bk.ImportaXMLparaTabelas(arquivo)) << pr.p->last().toStdString();
    EXPECT_GT(lendo, 0) << "while the archive was read";
    EXPECT_GT(gravando, 0) << "while the tables were written";
    EXPECT_EQ(foraDaJanela, 0) << "each step told on the caller's thread, the main connection in no transaction";
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS"), n);
    EXPECT_EQ(linhas(b.db.conn(), "SELECT TIP_CODIGO, TIP_NOME FROM BKTIPOS"), QStringList({"1|Tipo do backup"}));
}

// The tables are written on a connection of the restore's own: one the
// server refuses ends the restore with the usual message, nothing changed.
// (PostgreSQL: the embedded engine has no way to refuse a second attachment.)
TEST(Backup, AConnectionOfItsOwnTheServerRefusesEndsTheRestoreWithNothingChanged) {
    TempHome home;
    PromptRoteiro pr;
    BancoBackup b(true, Engine::Postgres);
    b.preenche();
    const QStringList antes = conteudo(b.db.conn());
    const QString arquivo = home.path() + "/recusada.BKP";
    escreveZip(arquivo, {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", kPacoteTipo}, {"BKITENS.XML", pacoteItens(1, 10)}});
    // The server's own database takes the order: the current one can't.
    std::unique_ptr<TConexao> adm = b.db.another("adm");
    adm->Close();
    adm->RemoteDatabase = adm->RemoteDatabase.section(':', 0, -2) + ":postgres";
    adm->Open();
    execSql(*adm, "ALTER DATABASE " + b.db.name() + " WITH ALLOW_CONNECTIONS false");
    EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(arquivo));
    execSql(*adm, "ALTER DATABASE " + b.db.name() + " WITH ALLOW_CONNECTIONS true");
    EXPECT_EQ(pr.p->shown.last().kind, "error");
    EXPECT_TRUE(pr.p->last().startsWith("Problemas ao restaurar o backup!\r\n")) << pr.p->last().toStdString();
    EXPECT_GT(pr.p->last().size(), QString("Problemas ao restaurar o backup!\r\n").size()) << "the server's reason follows";
    EXPECT_EQ(conteudo(b.db.conn()), antes);
    EXPECT_EQ(TConexao::ComTransacaoAberta(), QStringList());
}

// An entry that declares far more than its compressed bytes would take that
// memory before its first row is read: refused up front, the database as it
// was. The floor under which every entry is read is lowered for the test.
TEST_P(BackupMotor, AnArchiveThatInflatesOutOfProportionIsRefusedBeforeReading) {
    TempHome home;
    BancoBackup b(true, GetParam());
    b.preenche();
    const QStringList antes = conteudo(b.db.conn());
    LimiteDoTeste limite;
    limite.l.minimo = 64 << 10;
    auto espacos = [](int n) { return QByteArray(n, ' '); };
    QByteArray inchado = pacoteItens(5, 1);
    inchado.insert(inchado.indexOf("</ROWDATA>"), espacos(4 << 20));
    struct {
        const char *nome;
        QList<QPair<QString, QByteArray>> entradas;
        QString entrada;
    } casos[] = {
        {"uma entrada", {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", kPacoteTipo}, {"BKITENS.XML", inchado}},
         "BKITENS.XML"},
        {"várias abaixo do piso", {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", kPacoteTipo}}, ""},
    };
    for (const char *n : {"A", "B", "C", "D", "E", "F", "G", "H"})
        casos[1].entradas.append({QString(n) + ".XML", espacos(63 << 10)});
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = home.path() + "/inchado.BKP";
        escreveZip(arquivo, c.entradas);
        PromptRoteiro pr;
        EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(arquivo));
        ASSERT_EQ(pr.p->shown.size(), 1) << pr.p->texts().join(" / ").toStdString();
        EXPECT_EQ(pr.p->shown[0].kind, "error");
        EXPECT_TRUE(pr.p->last().startsWith("O arquivo escolhido não é um backup válido.\r\n" + arquivo + "\r\n" +
                                            (c.entrada.isEmpty() ? QString("As entradas declaram ")
                                                                 : "A entrada " + c.entrada + " declara ")))
            << pr.p->last().toStdString();
        EXPECT_EQ(conteudo(b.db.conn()), antes);
    }
    // A real table far above the floor is in proportion and restored.
    const QString grande = home.path() + "/grande.BKP";
    escreveZip(grande, {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", kPacoteTipo}, {"BKITENS.XML", pacoteItens(1, 12000)}});
    {
        PromptRoteiro pr;
        EXPECT_TRUE(b.backup().ImportaXMLparaTabelas(grande)) << pr.p->last().toStdString();
        EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS"), 12000);
    }
}

// Asks a question after doing something (once), as a user who replaces the
// archive on the disk while the question waits.
struct PromptQueAge : ScriptedPrompt {
    std::function<void()> antes;
    bool yesNo(const QString &t, const QString &c, bool padraoSim) override {
        if (antes) std::exchange(antes, {})();
        return ScriptedPrompt::yesNo(t, c, padraoSim);
    }
};

// A table past what a restore holds in memory is checked as it is read, then
// read again from the archive as it is written, by the quick reader and by
// the general one: every row and type comes back, NULL where a row lacks a
// column met later. An archive that changes between the two readings is
// refused with the database as it was.
TEST_P(BackupMotor, TablesPastTheMemoryLimitAreReadAgainFromTheArchiveAsTheyAreWritten) {
    TempHome home;
    BancoBackup b(false, GetParam());
    b.preenche();
    const QStringList antes = conteudo(b.db.conn());
    LimiteDoTeste limite;
    limite.l.emMemoria = 0;
    const QString arquivo = home.path() + "/copia.BKP";
    if (GetParam() == Engine::Firebird) {
        // The program's own archive: every type, escapes and blobs.
        PromptRoteiro pr;
        ASSERT_TRUE(b.backup().ExportaTabelasParaXML(arquivo)) << pr.p->last().toStdString();
        execSql(b.db.conn(), "DELETE FROM BKITENS");
        execSql(b.db.conn(), "UPDATE BKTIPOS SET TIP_NOME = 'mudou'");
        ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(arquivo)) << pr.p->last().toStdString();
        EXPECT_EQ(conteudo(b.db.conn()), antes);
    }
    {
        // Rows enough for several blocks.
        PromptRoteiro pr;
        escreveZip(arquivo, {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", kPacoteTipo},
                             {"BKITENS.XML", pacoteItens(1, 12000)}});
        ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(arquivo)) << pr.p->last().toStdString();
        EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS WHERE ITE_NOME = 'Item do backup'"), 12000);
        EXPECT_EQ(conta(b.db.conn(), "SELECT MAX(ITE_CODIGO) FROM BKITENS"), 12000);
    }
    const QString manual = home.path() + "/manual.BKP";
    auto itens = [&](const QByteArray &linhas) {
        escreveZip(manual, {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", kPacoteTipo},
                            {"BKITENS.XML", "<DATAPACKET><ROWDATA>" + linhas + "</ROWDATA></DATAPACKET>"}});
    };
    {
        PromptRoteiro pr;
        itens("<ROW ITE_CODIGO=\"1\"/><ROW><ITE_CODIGO>2</ITE_CODIGO><TIP_CODIGO>1</TIP_CODIGO>"
              "<ITE_NOME>Filho é</ITE_NOME></ROW>");
        ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(manual)) << pr.p->last().toStdString();
        EXPECT_EQ(linhas(b.db.conn(), "SELECT ITE_CODIGO, TIP_CODIGO, ITE_NOME FROM BKITENS WHERE ITE_CODIGO = 2"),
                  QStringList({"2|1|Filho é"}));
        EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS WHERE ITE_CODIGO = 1 AND TIP_CODIGO IS NULL "
                                     "AND ITE_NOME IS NULL"),
                  1);
    }
    const QStringList depois = conteudo(b.db.conn());
    const QList<QPair<const char *, std::function<void()>>> trocas{
        {"um valor que não cabe", [&] { itens("<ROW ITE_CODIGO=\"1\"/><ROW ITE_CODIGO=\"um\"/>"); }},
        {"o arquivo cortado", [&] { danifica(manual, true); }},
    };
    for (const auto &[nome, troca] : trocas) {
        SCOPED_TRACE(nome);
        itens("<ROW ITE_CODIGO=\"7\"/>");
        auto p = std::make_shared<PromptQueAge>();
        p->antes = troca;
        const std::shared_ptr<IPrompt> antigo = setPrompt(p);
        EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(manual));
        setPrompt(antigo);
        ASSERT_FALSE(p->shown.isEmpty());
        EXPECT_EQ(p->shown.last().kind, "error");
        EXPECT_TRUE(p->last().startsWith("Problemas ao restaurar o backup!\r\n")) << p->last().toStdString();
        EXPECT_TRUE(p->last().contains(": O arquivo escolhido não é um backup válido")) << p->last().toStdString();
        EXPECT_EQ(conteudo(b.db.conn()), depois);
    }
}

namespace {
} // namespace

// Every character a text column holds comes back as it was stored, every
// entry of the archive is XML an outside reader takes, and a text needing no
// escape is written as before, so other readers see what they saw. A
// PostgreSQL database takes such an archive too, and its own dump.
TEST_P(BackupMotor, EveryCharacterATextHoldsComesBackByteForByte) {
    TempHome home;
    PromptRoteiro pr;
    const bool firebird = GetParam() == Engine::Firebird;
    BancoBackup b(true, GetParam());
    struct Texto {
        QString t;
        bool comoAntes;   // written as the archive always wrote it
    };
    QList<Texto> textos;
    QString todos;
    // PostgreSQL keeps no NUL in a text.
    for (int c = firebird ? 0 : 1; c < 0x20; ++c) {
        textos << Texto{QString("a") + QChar(c) + "b", c == '\t' || c == '\n' || c == '\r'};
        if (c) todos += QChar(c);
    }
    const QChar marca(BackupInterno::kMarcaCodificado);
    textos << Texto{todos + QChar(0x7F), false} << Texto{QString("x") + QChar(0x7F) + QChar(0x9F) + "y", true}
           << Texto{QString("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y", false}
           << Texto{marca + QString("já marcado \\u0041 \\\\ \\x"), false} << Texto{QString(marca), false}
           << Texto{QString("a") + marca, true} << Texto{"c:\\pasta\\u0001\\", true} << Texto{"\\", true}
           << Texto{"t\tr\rn\r\nfim", true} << Texto{kNomeEscapes, true};
    QStringList esperados;
    for (const Texto &t : textos) esperados << t.t;
    for (int i = 0; i < textos.size(); ++i) insereTipo(b.db.conn(), i + 1, {"SP", textos[i].t});
    auto nomes = [&] {
        QStringList r;
        TQuery q(&b.db.conn());
        q.SetText("SELECT TIP_NOME FROM BKTIPOS ORDER BY TIP_CODIGO");
        for (q.Open(); !q.Eof(); q.Next()) r << q.AsString("TIP_NOME");
        return r;
    };
    ASSERT_EQ(nomes(), esperados) << "the engine keeps them as they are";
    auto confere = [&] {
        const QStringList depois = nomes();
        ASSERT_EQ(depois.size(), esperados.size());
        for (int i = 0; i < esperados.size(); ++i) EXPECT_EQ(depois[i].toUtf8().toHex(), esperados[i].toUtf8().toHex()) << i;
    };

    const QString arquivo = home.path() + "/controles.BKP";
    QStringList entradas{"LOG_BACKUP.XML", "BKTIPOS.XML"};
    if (firebird) {
        ASSERT_TRUE(b.backup().ExportaTabelasParaXML(arquivo)) << pr.p->last().toStdString();
        EXPECT_EQ(pr.p->last(), "Exportação das tabelas concluída!");
        entradas << "BKITENS.XML";
    } else {
        // PostgreSQL's backup is its own dump.
        programasPostgres(home.path());
        const QString dump = home.path() + "/BACKUP/pg.BKP";
        ASSERT_TRUE(b.backup().ExportaBackup(dump)) << pr.p->last().toStdString();
        execSql(b.db.conn(), "DELETE FROM BKTIPOS");
        ASSERT_TRUE(b.backup().ImportaBackup(dump)) << pr.p->last().toStdString();
        confere();
        // An archive of a Firebird database, by the same writer.
        int i = 0;
        escreveZip(arquivo, {{"LOG_BACKUP.XML", descritor()},
                             {"BKTIPOS.XML", BackupInterno::escrevePacote({"TIP_CODIGO", "TIP_NOME"}, {tc_Integer, tc_Varchar},
                                                                          {0, 60}, [&](QList<QVariant> &l) {
                                                                              if (i == textos.size()) return false;
                                                                              l = {i + 1, textos[i].t};
                                                                              return ++i > 0;
                                                                          })}});
    }
    for (const QString &entrada : entradas) {
        QByteArray xml;
        ASSERT_EQ(leitores::roda("unzip", {"-p", "-P", TVulXMLBackup::SenhaArquivo(), arquivo, entrada}, {}, &xml), "");
        EXPECT_EQ(leitores::xmllint(xml).toStdString(), "") << entrada.toStdString();
        if (entrada != "BKTIPOS.XML") continue;
        QXmlStreamReader x(xml);
        QStringList lidos;
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"ROW")
                lidos << x.attributes().value("TIP_NOME").toString();
        ASSERT_FALSE(x.hasError()) << x.errorString().toStdString();
        ASSERT_EQ(lidos.size(), textos.size());
        for (int k = 0; k < textos.size(); ++k) {
            if (textos[k].comoAntes) EXPECT_EQ(lidos[k], textos[k].t) << k;
            else EXPECT_TRUE(lidos[k].startsWith(marca)) << k;
        }
    }
    execSql(b.db.conn(), "DELETE FROM BKTIPOS");
    ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(arquivo)) << pr.p->last().toStdString();
    EXPECT_EQ(pr.p->last(), "Backup restaurado com sucesso!");
    confere();
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupMotor, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// Packets of other writers go by the rules of XML: entities, quotes, spacing,
// encodings and attribute order; a packet that breaks them is refused whole.
TEST(Backup, HandWrittenPacketsFollowTheXmlRules) {
    TempHome home;
    BancoBackup b;
    insereTipo(b.db.conn(), 99, {"MG", "Antigo"});
    const QString f = home.path() + "/manual.BKP";
    auto pacote = [](const QByteArray &linhas, const QByteArray &decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {
        return decl + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"TIP_CODIGO\" fieldtype=\"i4\"/>"
                      "</FIELDS><PARAMS/></METADATA><ROWDATA>" + linhas + "</ROWDATA></DATAPACKET>";
    };
    auto linhas = [&] {
        QStringList r;
        TQuery q(&b.db.conn());
        q.SetText("SELECT TIP_CODIGO, TIP_NOME, TIP_VALOR, TIP_DATA FROM BKTIPOS ORDER BY TIP_CODIGO");
        q.Open();
        for (; !q.Eof(); q.Next())
            r << q.AsString("TIP_CODIGO") + '|' + (q.IsNull("TIP_NOME") ? "<null>" : q.AsString("TIP_NOME")) + '|' +
                     (q.IsNull("TIP_VALOR") ? "<null>" : QString::number(q.AsFloat("TIP_VALOR"), 'g', 15)) +
                     '|' + q.FieldByName("TIP_DATA").toDate().toString("yyyy-MM-dd");
        return r;
    };
    struct Lido {
        const char *nome;
        QByteArray xml;
        QStringList esperado;
    };
    const QList<Lido> lidos{
        {"entidades", pacote("<ROW TIP_CODIGO=\"1\" TIP_NOME=\"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; "
                             "&#231;&#xE3;o&#10;f\"/>"),
         {"1|a & b <c> \"d\" 'e' ção\nf|<null>|"}},
        {"aspas simples e espaços", pacote("\n <ROW  TIP_CODIGO = '2'\n\tTIP_NOME='x \"y\"' />\r\n"), {"2|x \"y\"|<null>|"}},
        {"UTF-8", pacote("<ROW TIP_CODIGO=\"3\" TIP_NOME=\"Ação ü 𝄞\"/>"), {"3|Ação ü 𝄞|<null>|"}},
        {"números e datas", pacote("<ROW TIP_CODIGO=\"-4\" TIP_VALOR=\"1.5e3\" TIP_DATA=\"20240229\"/>"
                                   "<ROW TIP_CODIGO=\"5\" TIP_VALOR=\"-0.25\" TIP_DATA=\"20260301 000000\"/>"),
         {"-4|<null>|1500|2024-02-29", "5|<null>|-0.25|2026-03-01"}},
        {"ordem", pacote("<ROW TIP_CODIGO=\"6\" TIP_NOME=\"a\"/>"
                                           "<ROW TIP_NOME=\"b\" TIP_CODIGO=\"7\"/><ROW TIP_CODIGO=\"8\"/>"),
         {"6|a|<null>|", "7|b|<null>|", "8|<null>|<null>|"}},
        {"linha como texto", pacote("<ROW TIP_CODIGO=\"9\" TIP_NOME=\"a\r\nb\tc\"/>"), {"9|a b c|<null>|"}},
        {"Latin-1", pacote("<ROW TIP_CODIGO=\"10\" TIP_NOME=\"a\xe7\xe3o\"/>",
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
         {"10|ação|<null>|"}},
    };
    for (const Lido &c : lidos) {
        SCOPED_TRACE(c.nome);
        PromptRoteiro pr;
        escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", c.xml}});
        ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(f)) << pr.p->last().toStdString();
        EXPECT_EQ(linhas(), c.esperado);
    }
    const QStringList antes = linhas();
    const QList<QPair<const char *, QByteArray>> recusados{
        {"atributo repetido", pacote("<ROW TIP_CODIGO=\"1\" TIP_CODIGO=\"2\"/>")},
        {"sem o fim", pacote("<ROW TIP_CODIGO=\"1\"/>").chopped(14)},
        {"< no valor", pacote("<ROW TIP_CODIGO=\"1\" TIP_NOME=\"a<b\"/>")},
        {"entidade desconhecida", pacote("<ROW TIP_CODIGO=\"1\" TIP_NOME=\"a&nbsp;b\"/>")},
        {"caractere proibido", pacote("<ROW TIP_CODIGO=\"1\" TIP_NOME=\"a&#0;b\"/>")},
        {"inteiro grande demais", pacote("<ROW TIP_CODIGO=\"99999999999999999999\"/>")},
        {"número grande demais", pacote("<ROW TIP_CODIGO=\"1\" TIP_VALOR=\"1e400\"/>")},
        {"data inexistente", pacote("<ROW TIP_CODIGO=\"1\" TIP_DATA=\"20250229\"/>")},
        {"UTF-8 inválido", pacote("<ROW TIP_CODIGO=\"1\" TIP_NOME=\"a\xff\"/>")},
        {"coluna estranha", pacote("<ROW TIP_CODIGO=\"6\" TIP_NOME=\"a\" EXTRA=\"z\"/>")},
    };
    for (const auto &[nome, xml] : recusados) {
        SCOPED_TRACE(nome);
        PromptRoteiro pr;
        escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKTIPOS.XML", xml}});
        EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(f));
        ASSERT_EQ(pr.p->shown.size(), 1);
        EXPECT_TRUE(pr.p->last().startsWith("O arquivo escolhido não é um backup válido")) << pr.p->last().toStdString();
        EXPECT_EQ(linhas(), antes);
    }
}

// A packet read whole as a restore reads an entry: by the quick reader, and
// again by the general one when it gives up.
BackupInterno::TCarga leCarga(const QByteArray &xml, const QString &tabela,
                              const BackupInterno::TAceitaColuna &aceita) {
    BackupInterno::TCarga c;
    c.tabela = tabela;
    for (const bool direta : {true, false}) {
        QBuffer entrada;
        entrada.setData(xml);
        entrada.open(QIODevice::ReadOnly);
        c.linhas.clear();
        if (BackupInterno::leCarga(entrada, direta, tabela, {}, aceita, [&](BackupInterno::TCarga &b) {
                c.colunas = b.colunas;
                c.linhas.append(std::move(b.linhas));
            }))
            break;
    }
    return c;
}

// The packet's writer and reader on their own: any text, half surrogate
// pairs too, goes and comes back by either reader; a marked text with broken
// escapes is refused; a packet XML would refuse is refused as it is written.
TEST(Backup, APacketCarriesAnyTextAndIsCheckedAsItIsWritten) {
    using namespace BackupInterno;
    const QChar marca(kMarcaCodificado);
    const QStringList textos{QString(QChar(0xD800)) + "a", QString("b") + QChar(0xDC00),
                             QString(QChar(0xDC00)) + QChar(0xD800), QString("\\x01") + QChar(1), "ção 𝄞"};
    int i = 0;
    const QByteArray xml = escrevePacote({"T"}, {tc_Varchar}, {0}, [&](QList<QVariant> &l) {
        if (i == textos.size()) return false;
        l = {textos[i++]};
        return true;
    });
    EXPECT_EQ(leitores::xmllint(xml).toStdString(), "");
    const auto aceita = [](const QString &, TTypeCampo &t) {
        t = tc_Varchar;
        return true;
    };
    // A comment among the rows leaves them to the general XML reader.
    QByteArray comComentario = xml;
    comComentario.replace("<ROWDATA>", "<ROWDATA><!-- outro leitor -->");
    for (const QByteArray &pacote : {xml, comComentario}) {
        const TCarga c = leCarga(pacote, "T", aceita);
        ASSERT_EQ(c.linhas.size(), textos.size());
        for (int k = 0; k < textos.size(); ++k) EXPECT_EQ(c.valor(k, "T"), textos[k]) << k;
    }
    for (const QString &ruim : {QString(marca) + "a\\", QString(marca) + "\\u12", QString(marca) + "\\x0001",
                                QString(marca) + "\\u00g1"}) {
        for (const char *antes : {"", "<!-- -->"}) {
            SCOPED_TRACE(ruim.toStdString() + antes);
            const QByteArray pacote = "<DATAPACKET><ROWDATA>" + QByteArray(antes) + "<ROW T=\"" + ruim.toUtf8() +
                                      "\"/></ROWDATA></DATAPACKET>";
            try {
                leCarga(pacote, "T", aceita);
                ADD_FAILURE() << "lido";
            } catch (const EConteudoBackup &e) {
                // The archive's reader names the file and the entry before it.
                EXPECT_TRUE(e.Message().startsWith("T.T: ")) << e.Message().toStdString();
            }
        }
    }
    try {
        escrevePacote({QString("A") + QChar(1)}, {tc_Varchar}, {0}, [](QList<QVariant> &) { return false; });
        ADD_FAILURE() << "gravado";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith("O conteúdo gravado não é um XML válido")) << e.Message().toStdString();
    }
}

// A big packet is read in pieces at once: every row comes back, and
// a fault or an unusual form far from the start decides as in a small one.
TEST(Backup, ABigPacketReadInPiecesKeepsEveryRowAndEveryVerdict) {
    TempHome home;
    BancoBackup b;
    const int n = 20000;
    QByteArray linhas;
    QStringList esperado;
    for (int i = 1; i <= n; ++i) {
        linhas += "<ROW ITE_CODIGO=\"" + QByteArray::number(i) + "\" ITE_NOME=\"Item " + QByteArray::number(i) +
                  " ação &amp; &#231;\"/>";
        esperado << QString::number(i) + "|Item " + QString::number(i) + " ação & ç";
    }
    auto pacote = [](const QByteArray &corpo) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"ITE_CODIGO\" fieldtype=\"i4\"/><FIELD attrname=\"ITE_NOME\" fieldtype=\"string\"/>"
               "</FIELDS><PARAMS/></METADATA><ROWDATA>" + corpo + "</ROWDATA></DATAPACKET>";
    };
    ASSERT_GT(pacote(linhas).size(), 1 << 20);
    auto itens = [&] {
        QStringList r;
        TQuery q(&b.db.conn());
        q.SetText("SELECT ITE_CODIGO, ITE_NOME FROM BKITENS ORDER BY ITE_CODIGO");
        q.Open();
        for (; !q.Eof(); q.Next()) r << q.AsString("ITE_CODIGO") + '|' + q.AsString("ITE_NOME");
        return r;
    };
    const QString f = home.path() + "/grande.BKP";
    auto restaura = [&](const QByteArray &xml) {
        escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", xml}});
        return b.backup().ImportaXMLparaTabelas(f);
    };
    {
        PromptRoteiro pr;
        ASSERT_TRUE(restaura(pacote(linhas))) << pr.p->last().toStdString();
        EXPECT_EQ(itens(), esperado);
    }
    {
        SCOPED_TRACE("um comentário perto do fim");
        PromptRoteiro pr;
        execSql(b.db.conn(), "DELETE FROM BKITENS");
        QByteArray comComentario = linhas;
        comComentario.insert(comComentario.lastIndexOf("<ROW"), "<!-- fim -->\n");
        ASSERT_TRUE(restaura(pacote(comComentario))) << pr.p->last().toStdString();
        EXPECT_EQ(itens(), esperado);
    }
    const QList<QPair<const char *, QByteArray>> recusados{
        {"valor errado no fim", "<ROW ITE_CODIGO=\"x\"/>"},
        {"atributo repetido no fim", "<ROW ITE_CODIGO=\"1\" ITE_CODIGO=\"2\"/>"},
    };
    for (const auto &[nome, ruim] : recusados) {
        SCOPED_TRACE(nome);
        PromptRoteiro pr;
        EXPECT_FALSE(restaura(pacote(linhas + ruim)));
        EXPECT_TRUE(pr.p->last().startsWith("O arquivo escolhido não é um backup válido")) << pr.p->last().toStdString();
        EXPECT_EQ(itens(), esperado);
    }
}

namespace {

// The zip format's CRC-32.
quint32 crc32Zip(quint32 crc, const char *d, qsizetype n) {
    static const auto tabela = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qsizetype i = 0; i < n; ++i) crc = tabela[(crc ^ uchar(d[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A packet of some hundred MiB written straight into the archive as it is
// compressed, never held: rows of BKITENS between runs of spaces of random
// length (curta to longa), which compress at a ratio just under the guard's.
struct PacoteGrande {
    // Linhas: rows between the runs. Comentario: the runs inside one comment,
    // a row after it. Espacos: rows of child elements (the general reader's)
    // around the runs, one run of text between them.
    enum Forma { Linhas, Comentario, Espacos };
    PacoteGrande(qint64 a, int c, int l, Forma f = Linhas) : alvo(a), curta(c), longa(l), forma(f) {}
    qint64 alvo;
    int curta, longa;
    Forma forma;
    QByteArray pendente;
    qint64 feitos = 0;
    int linhas = 0;
    quint32 semente = 12345;
    bool fim = false;
    // Size and CRC, from a first run: the archive's encryption checks the key by the CRC.
    qint64 tamanhoTotal = 0;
    int linhasTotal = 0;
    quint32 crc = 0;

    void reinicia() {
        pendente.clear();
        feitos = 0;
        linhas = 0;
        semente = 12345;
        fim = false;
    }
    void mede() {
        crc = 0;
        while (!fim || !pendente.isEmpty()) {
            if (!fim) gera();
            crc = crc32Zip(crc, pendente.constData(), pendente.size());
            feitos += pendente.size();
            pendente.truncate(0);
        }
        tamanhoTotal = feitos;
        linhasTotal = linhas;
        reinicia();
    }

    void gera() {
        const auto filho = [&] {
            ++linhas;
            return "<ROW><ITE_CODIGO>" + QByteArray::number(linhas) + "</ITE_CODIGO><ITE_NOME>item " +
                   QByteArray::number(linhas) + "</ITE_NOME></ROW>";
        };
        if (feitos == 0 && pendente.isEmpty()) {
            pendente = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS/>"
                       "</METADATA><ROWDATA>";
            if (forma == Comentario) pendente += "<!--";
            if (forma == Espacos) pendente += filho();
        }
        for (int r = 0; r < 150 && feitos + pendente.size() < alvo; ++r) {
            semente = semente * 1664525u + 1013904223u;
            static const QByteArray espacos(4096, ' ');
            pendente.append(QByteArrayView(espacos).first(curta + int((semente >> 8) % quint32(longa - curta))))
                .append('\n');
        }
        if (feitos + pendente.size() < alvo) {
            if (forma != Linhas) return;
            ++linhas;
            pendente += "<ROW ITE_CODIGO=\"" + QByteArray::number(linhas) + "\" ITE_NOME=\"item " +
                        QByteArray::number(linhas) + "\"/>";
        } else {
            if (forma == Comentario) pendente += "--><ROW ITE_CODIGO=\"" + QByteArray::number(++linhas) + "\" ITE_NOME=\"fim\"/>";
            if (forma == Espacos) pendente += filho();
            pendente += "</ROWDATA></DATAPACKET>";
            fim = true;
        }
    }
    static zip_int64_t fonte(void *dados, void *saida, zip_uint64_t tamanho, zip_source_cmd_t cmd) {
        auto *p = static_cast<PacoteGrande *>(dados);
        switch (cmd) {
        case ZIP_SOURCE_OPEN: p->reinicia(); return 0;
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(saida);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_MTIME;
            st->mtime = time(nullptr);
            st->size = zip_uint64_t(p->tamanhoTotal);
            st->crc = zip_uint32_t(p->crc);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_READ: {
            while (!p->fim && p->pendente.size() < qsizetype(tamanho)) p->gera();
            const qsizetype n = qMin(p->pendente.size(), qsizetype(tamanho));
            memcpy(saida, p->pendente.constData(), size_t(n));
            p->pendente.remove(0, n);
            p->feitos += n;
            return n;
        }
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_FREE, -1);
        default: return -1;
        }
    }
};

// kB of a line of /proc/self/status.
qint64 statusKb(const char *campo) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(campo)) return l.mid(qstrlen(campo)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Runs the disabled test teste in a process of its own with the variable
// set, whose peak of resident memory is then the work's; its RESULTADO line
// split in r, the line after it (the messages) in mensagem.
void medeEmOutroProcesso(const char *teste, const char *variavel, const QString &valor, QStringList &r,
                         QString &mensagem) {
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variavel, valor);
    // What the sanitizer keeps of freed memory is not the work's.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=8");
    filho.setProcessEnvironment(env);
    filho.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=Backup.") + teste});
    ASSERT_TRUE(filho.waitForFinished(600000));
    const QString saida = QString::fromUtf8(filho.readAllStandardOutput());
    const qsizetype at = saida.indexOf("RESULTADO ");
    ASSERT_GE(at, 0) << saida.toStdString();
    r = saida.mid(at).section('\n', 0, 0).split(' ');
    mensagem = saida.mid(at).section('\n', 1, 1);
}

} // namespace

// Run by the test below in a process of its own, whose peak of resident
// memory is the restore's.
TEST(Backup, DISABLED_RestauraArquivoGrandeMedindoMemoria) {
    const QString arquivo = qEnvironmentVariable("VARDO_TESTE_BACKUP_GRANDE");
    if (arquivo.isEmpty()) GTEST_SKIP();
    TempHome home;
    PromptRoteiro pr;
    BancoBackup b;
    // The peak starts again from here (else it is the start-up's, far less).
    QFile zera("/proc/self/clear_refs");
    if (zera.open(QIODevice::WriteOnly)) zera.write("5");
    zera.close();
    const qint64 antes = statusKb("VmRSS:");
    const bool ok = b.backup().ImportaXMLparaTabelas(arquivo);
    const qint64 pico = statusKb("VmHWM:");
    printf("RESULTADO %d %lld %d\n%s\n", ok ? 1 : 0, (pico - antes) / 1024,
           conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS"), qPrintable(pr.p->last().replace("\r\n", " / ")));
    fflush(stdout);
}

// Run by the test below in a process of its own: a backup of a table whose
// entry is VARDO_TESTE_BACKUP_MIB MiB, its peak of resident memory measured
// from the rows in the database on.
TEST(Backup, DISABLED_BackupGrandeMedindoMemoria) {
    const int mib = qEnvironmentVariableIntValue("VARDO_TESTE_BACKUP_MIB");
    if (mib <= 0) GTEST_SKIP();
    TempHome home;
    PromptRoteiro pr;
    BancoBackup b;
    {
        // A MiB of text a row: its entry (Base64) is a third larger.
        TTransacao t(b.db.conn());
        const QString texto(1 << 20, QChar('a'));
        for (int i = 1; i <= mib * 3 / 4; ++i)
            insereTipo(b.db.conn(), i, {"SP", "Tipo", 1.5, QVariant(), QVariant(), QVariant(), texto, QVariant()});
        t.Commit();
    }
    QFile zera("/proc/self/clear_refs");
    if (zera.open(QIODevice::WriteOnly)) zera.write("5");
    zera.close();
    const qint64 antes = statusKb("VmRSS:");
    TVulXMLBackup bk = b.backup();
    bk.FMostraMensagem = false;
    const bool ok = bk.ExportaTabelasParaXML(home.path() + "/grande.BKP");
    const qint64 pico = statusKb("VmHWM:");
    // The archive as an outside reader takes it: the entry's size, and every byte checked.
    int codigo = -1;
    const QString lista = executa("unzip", {"-l", home.path() + "/grande.BKP"});
    executa("unzip", {"-tqq", "-P", TVulXMLBackup::SenhaArquivo(), home.path() + "/grande.BKP"}, &codigo);
    const QRegularExpressionMatch m = QRegularExpression("(\\d+)\\s+\\S+\\s+\\S+\\s+BKTIPOS.XML").match(lista);
    printf("RESULTADO %d %lld %lld %d\n%s\n", ok ? 1 : 0, (pico - antes) / 1024, m.captured(1).toLongLong() >> 20,
           codigo, qPrintable(pr.p->texts().join(" / ").replace("\r\n", " / ")));
    fflush(stdout);
}

// The backup streams each table into the archive as it reads it: an entry of
// VARDO_TESTE_BACKUP_MIB MiB (48 by default) is written whole, every byte of
// it read back by unzip, with the process's memory growing by far less.
TEST(Backup, ATableOfHundredsOfMegabytesIsBackedUpInBoundedMemory) {
    const int mib = qEnvironmentVariableIntValue("VARDO_TESTE_BACKUP_MIB") > 0
                        ? qEnvironmentVariableIntValue("VARDO_TESTE_BACKUP_MIB")
                        : 48;
    QStringList r;
    QString mensagens;
    medeEmOutroProcesso("DISABLED_BackupGrandeMedindoMemoria", "VARDO_TESTE_BACKUP_MIB", QString::number(mib), r,
                        mensagens);
    EXPECT_EQ(r.value(1), "1") << mensagens.toStdString();
    EXPECT_GE(r.value(3).toInt(), mib * 3 / 4 * 4 / 3 - 2) << "MiB na entrada";
    EXPECT_EQ(r.value(4), "0") << "unzip -t";
    EXPECT_LT(r.value(2).toInt(), 32) << "MB a mais no pico";
}

// An entry of hundreds of MiB, compressed just under the ratio guard, is read
// as it inflates: restored whole with the process's memory growing by far
// less than the entry. VARDO_TESTE_ENTRADA_MIB sets its size (1024 for the
// full measure).
TEST(Backup, AnEntryOfHundredsOfMegabytesIsRestoredInBoundedMemory) {
    TempHome home;
    const qint64 mib = qEnvironmentVariableIntValue("VARDO_TESTE_ENTRADA_MIB") > 0
                           ? qEnvironmentVariableIntValue("VARDO_TESTE_ENTRADA_MIB")
                           : 300;
    // Whatever shape the entry's bulk takes: rows, one comment, one run of
    // spaces in a packet of child elements (the last two of half the size).
    struct {
        const char *nome;
        int curta, longa;
        double razao;
        PacoteGrande::Forma forma;
        int fracao;
    } casos[] = {{"razão de 155", 310, 620, 150, PacoteGrande::Linhas, 1},
                 {"razão de 180", 380, 760, 175, PacoteGrande::Linhas, 1},
                 {"um comentário", 310, 620, 150, PacoteGrande::Comentario, 2},
                 {"espaços entre elementos", 310, 620, 150, PacoteGrande::Espacos, 2}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = home.path() + "/grande.BKP";
        PacoteGrande pacote((mib << 20) / c.fracao, c.curta, c.longa, c.forma);
        pacote.mede();
        const int linhas = pacote.linhasTotal;
        {
            int erro = 0;
            zip_t *z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
            ASSERT_NE(z, nullptr);
            const QByteArray senha = TVulXMLBackup::SenhaArquivo().toUtf8();
            const QByteArray d = descritor();
            for (int e = 0; e < 2; ++e) {
                zip_source_t *s = e == 0 ? zip_source_buffer(z, d.constData(), zip_uint64_t(d.size()), 0)
                                         : zip_source_function(z, &PacoteGrande::fonte, &pacote);
                const zip_int64_t i = zip_file_add(z, e == 0 ? "LOG_BACKUP.XML" : "BKITENS.XML", s, 0);
                ASSERT_GE(i, 0);
                zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 6);
                zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, senha.constData());
            }
            ASSERT_EQ(zip_close(z), 0);
            z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY, &erro);
            zip_stat_t st;
            zip_stat(z, "BKITENS.XML", 0, &st);
            zip_discard(z);
            ASSERT_GE(st.size, (zip_uint64_t(mib) << 20) / zip_uint64_t(c.fracao));
            const double razao = double(st.size) / double(st.comp_size);
            EXPECT_GT(razao, c.razao);
            ASSERT_LT(razao, 200.0);
        }
        QStringList r;
        QString mensagem;
        medeEmOutroProcesso("DISABLED_RestauraArquivoGrandeMedindoMemoria", "VARDO_TESTE_BACKUP_GRANDE", arquivo, r,
                            mensagem);
        EXPECT_EQ(r.value(1), "1") << mensagem.toStdString();
        EXPECT_EQ(r.value(3).toInt(), linhas) << mensagem.toStdString();
        // Under AddressSanitizer every block carries its red zones and size
        // class: the same work's peak is larger there. Under ThreadSanitizer
        // each byte written has its shadow, twice its size, and freed blocks
        // stay with the checker's allocator: about 330 MB for the run of
        // spaces, where holding the entry whole would take three times its
        // 150 MB on top.
#ifdef __SANITIZE_ADDRESS__
        const int teto = 320;
#elif defined(__SANITIZE_THREAD__)
        const int teto = 480;
#else
        const int teto = 200;
#endif
        EXPECT_LT(r.value(2).toInt(), teto) << "MB a mais no pico";
        QFile::remove(arquivo);
    }
}

// The reader holds no token past the limit of a value: a comment and a run of
// spaces longer than it are passed over and the rows restored; a value, a tag
// or a declaration longer than it is refused, named, with nothing changed.
TEST(Backup, PastTheLimitOfAValueACommentAndSpacesArePassedOverAndAnythingElseRefused) {
    TempHome home;
    LimiteDoTeste limite;
    limite.l.valor = 1 << 20;
    BancoBackup b;
    b.preenche();
    const QString f = home.path() + "/limite.BKP";
    const QByteArray longo(3 << 20, 'x'), espacos(3 << 20, ' ');
    const QByteArray linha = "<ROW><ITE_CODIGO>7</ITE_CODIGO><ITE_NOME>sete</ITE_NOME></ROW>";
    auto pacote = [&](const QByteArray &meio) {
        return "<?xml version=\"1.0\"?><DATAPACKET><ROWDATA>" + meio + linha + "</ROWDATA></DATAPACKET>";
    };
    const QList<QPair<const char *, QByteArray>> lidos{
        {"comentário", pacote("<!-- " + longo + " - -->")},
        {"espaços", pacote(espacos)},
        {"espaços dentro da linha", pacote("<ROW><ITE_CODIGO>8</ITE_CODIGO><ITE_NOME>oito</ITE_NOME>" + espacos + "</ROW>")},
        {"instrução curta", pacote("<?outro leitor?>")},
        {"CDATA curto", pacote("<ROW><ITE_CODIGO>8</ITE_CODIGO><ITE_NOME><![CDATA[a]]>b</ITE_NOME></ROW>")},
    };
    for (const auto &[nome, xml] : lidos) {
        SCOPED_TRACE(nome);
        PromptRoteiro pr;
        execSql(b.db.conn(), "DELETE FROM BKITENS");
        escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", xml}});
        ASSERT_TRUE(b.backup().ImportaXMLparaTabelas(f)) << pr.p->last().toStdString();
        EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKITENS WHERE ITE_CODIGO = 7"), 1);
    }
    const QString recusa = "O arquivo escolhido não é um backup válido.\r\n" + f +
                           "\r\nBKITENS.XML\r\nUm valor ou marcação do arquivo passa de 1 MB, fora de proporção com "
                           "uma tabela exportada.";
    const QList<QPair<const char *, QByteArray>> recusados{
        {"valor", pacote("<ROW><ITE_CODIGO>8</ITE_CODIGO><ITE_NOME>" + longo + "</ITE_NOME></ROW>")},
        {"espaços, depois texto", pacote("<ROW><ITE_CODIGO>8</ITE_CODIGO><ITE_NOME>" + espacos + "a</ITE_NOME></ROW>")},
        {"atributo", pacote("<ROW ITE_CODIGO=\"8\" ITE_NOME=\"" + longo + "\"/>")},
        {"CDATA", pacote("<ROW><ITE_NOME><![CDATA[" + longo + "]]></ITE_NOME></ROW>")},
        {"instrução", pacote("<?outro " + longo + "?>")},
        {"comentário quebrado", pacote("<!-- a -- b -->")},
    };
    for (const auto &[nome, xml] : recusados) {
        SCOPED_TRACE(nome);
        PromptRoteiro pr;
        execSql(b.db.conn(), "DELETE FROM BKITENS");
        insereItem(b.db.conn(), 1, QVariant(), "fica");
        escreveZip(f, {{"LOG_BACKUP.XML", descritor()}, {"BKITENS.XML", xml}});
        EXPECT_FALSE(b.backup().ImportaXMLparaTabelas(f));
        if (QByteArray(nome) == "comentário quebrado")
            EXPECT_TRUE(pr.p->last().contains("Conteúdo danificado")) << pr.p->last().toStdString();
        else
            EXPECT_EQ(pr.p->last(), recusa);
        EXPECT_EQ(linhas(b.db.conn(), "SELECT ITE_NOME FROM BKITENS"), QStringList{"fica"});
    }
}

namespace {

// A program of our own in the program folder, searched before the server's.
void programaFalso(const QString &caminho, const QByteArray &script) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// BKPG (and the extra tables, ID and NOME) as tables of the program: a
// PostgreSQL restore takes only those.
struct DicionarioBkpg {
    TDicionarioClass dic;
    const TDicionarioClass *antigo = DicionarioPadrao();
    explicit DicionarioBkpg(const QStringList &extras = {}) {
        for (const QString &t : extras) {
            dic.SetNomeTabela(t, t);
            dic.AdicionaCampos(t, "ID", tc_Integer, 0, "", tc_Primary, 0, {}, true);
            dic.AdicionaCampos(t, "NOME", tc_Varchar, 40, "", tc_Dados, 0, {}, false);
        }
        dic.SetNomeTabela("BKPG", "Backup");
        dic.AdicionaCampos("BKPG", "ID", tc_Integer, 0, "", tc_Primary, 0, {}, true);
        dic.AdicionaCampos("BKPG", "NOME", tc_Varchar, 40, "", tc_Dados, 0, {}, false);
        dic.AdicionaCampos("BKPG", "VALOR", tc_Float, 0, "", tc_Dados, 0, {}, false);
        dic.AdicionaCampos("BKPG", "DADOS", tc_Blob, 0, "", tc_Dados, 0, {}, false);
        dic.AdicionaCampos("BKPG", "QUANDO", tc_DateTime, 0, "", tc_Dados, 0, {}, false);
        SetDicionarioPadrao(&dic);
    }
    ~DicionarioBkpg() { SetDicionarioPadrao(antigo); }
};

struct BancoPg {
    DicionarioBkpg dicionario;
    Fresh db{Engine::Postgres};
    explicit BancoPg(const QStringList &extras = {}) : dicionario(extras) {
        execSql(db.conn(), "CREATE TABLE BKPG (ID INTEGER PRIMARY KEY, NOME VARCHAR(40), VALOR NUMERIC(15,2), "
                           "DADOS BYTEA, QUANDO TIMESTAMP)");
        execSql(db.conn(), "INSERT INTO BKPG VALUES (1, 'Ação', 10.50, '\\x00ff10', '2026-12-11 04:45:07')");
        execSql(db.conn(), "INSERT INTO BKPG VALUES (2, NULL, NULL, NULL, NULL)");
    }
    QStringList linhas() {
        QStringList r;
        TQuery q(&db.conn());
        q.SetText("SELECT ID, NOME, VALOR, DADOS, QUANDO FROM BKPG ORDER BY ID");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            QStringList l;
            for (int i = 0; i < q.FieldCount(); ++i)
                l << (q.Field(i).isNull() ? "<null>" : q.Field(i).toString());
            r << l.join('|');
        }
        return r;
    }
};

// The file dialogs answer with that file for the life of the object.
struct EscolhaFixa {
    explicit EscolhaFixa(const QString &f) {
        SetEscolheArquivoBackup([f](bool, const QString &, const QString &, const QString &) { return f; });
    }
    ~EscolhaFixa() { SetEscolheArquivoBackup({}); }
};

} // namespace

TEST(BackupPostgres, DumpAndRestoreRoundTripAndAFailedRestoreIsReported) {
    TempHome home;
    programasPostgres(home.path());
    PromptRoteiro pr;
    BancoPg b;
    const QStringList antes = b.linhas();
    const QString arquivo = home.path() + "/BACKUP/pg.BKP";
    TVulXMLBackup bk(&b.db.conn());
    // The password goes only in the child's environment.
    for (const QString &a : bk.ArgumentosDump(arquivo) + bk.ArgumentosRestauracao(arquivo)) {
        EXPECT_FALSE(a.contains("pass", Qt::CaseInsensitive)) << a.toStdString();
        if (!b.db.conn().Password().isEmpty()) {
            EXPECT_FALSE(a.contains(b.db.conn().Password()));
        }
    }
    ASSERT_TRUE(bk.ExportaBackup(arquivo)) << pr.p->last().toStdString();
    EXPECT_EQ(pr.p->last(), "Backup criado no diretório \r\n" + arquivo);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(arquivo).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    execSql(b.db.conn(), "DELETE FROM BKPG WHERE ID = 1");
    execSql(b.db.conn(), "INSERT INTO BKPG (ID, NOME) VALUES (3, 'depois')");
    ASSERT_TRUE(bk.ImportaBackup(arquivo)) << pr.p->last().toStdString();
    EXPECT_EQ(pr.p->last(), "Backup restaurado com sucesso");
    EXPECT_EQ(b.linhas(), antes);

    // Damaged dumps: pg_restore fails, the failure is reported in one
    // sentence (no statement, no byte of the archive) and the data stays.
    execSql(b.db.conn(), "INSERT INTO BKPG (ID, NOME) VALUES (4, 'fica')");
    const QStringList depois = b.linhas();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray todo = f.readAll();
    f.close();
    QByteArray nomeTorto = todo;   // a table's name in the archive's list garbled
    const qsizetype criacao = nomeTorto.indexOf("CREATE TABLE");
    ASSERT_GE(criacao, 0);
    nomeTorto[criacao + 20] = char(0xff);
    nomeTorto[criacao + 21] = char(0x01);
    QByteArray dadosTortos = todo;   // the compressed rows garbled
    for (qsizetype i = todo.size() - 200; i < todo.size() - 100; ++i) dadosTortos[i] = char(dadosTortos[i] ^ 0x5a);
    const QByteArray danificados[] = {todo.left(todo.size() / 2), QByteArray(3000, '\x9c'), nomeTorto, dadosTortos,
                                      "-- PostgreSQL database dump\nCREATE TABLE X (A INTEGER);\n"};
    for (const QByteArray &d : danificados) {
        SCOPED_TRACE(d.left(40).toHex().toStdString());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(d);
        f.close();
        EXPECT_FALSE(bk.ImportaBackup(arquivo));
        EXPECT_EQ(pr.p->shown.last().kind, "warning");
        EXPECT_EQ(pr.p->last(), "Problemas ao restaurar backup \r\n" + arquivo +
                                    "\r\nO arquivo não é um backup do banco de dados ou está danificado. O banco de "
                                    "dados não foi alterado.")
            << pr.p->last().toStdString();
        EXPECT_EQ(b.linhas(), depois);
    }
}

// A dump that fails half-way (a full disk, a kill) leaves the earlier archive
// of that name as it was and no piece of its own; a good one replaces it.
TEST(BackupPostgres, AFailedDumpKeepsTheEarlierArchive) {
    TempHome home;
    PromptRoteiro pr;
    BancoPg b;
    const QString pasta = home.path() + "/BACKUP", arquivo = pasta + "/pg.BKP";
    ASSERT_TRUE(QDir().mkpath(pasta));
    {
        QFile antigo(arquivo);
        ASSERT_TRUE(antigo.open(QIODevice::WriteOnly));
        antigo.write("o backup de ontem");
        programaFalso(home.path() + "/pg_dump", "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --file=*) printf PGDMP > \"${a#--file=}\";; esac; done\n"
                    "echo 'pg_dump: error: could not write to output file: No space left on device' >&2\nexit 1\n");
    }
    TVulXMLBackup bk(&b.db.conn());
    EXPECT_FALSE(bk.ExportaBackup(arquivo));
    EXPECT_EQ(pr.p->shown.last().kind, "warning");
    EXPECT_TRUE(pr.p->last().startsWith("Problemas ao criar backup \r\n" + arquivo)) << pr.p->last().toStdString();
    EXPECT_TRUE(pr.p->last().contains("No space left on device"));
    QFile lido(arquivo);
    ASSERT_TRUE(lido.open(QIODevice::ReadOnly));
    EXPECT_EQ(lido.readAll(), "o backup de ontem");
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files), QStringList({"pg.BKP"}));

    QFile::remove(home.path() + "/pg_dump");
    programasPostgres(home.path());
    ASSERT_TRUE(bk.ExportaBackup(arquivo)) << pr.p->last().toStdString();
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files), QStringList({"pg.BKP"}));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(arquivo).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    execSql(b.db.conn(), "DELETE FROM BKPG");
    ASSERT_TRUE(bk.ImportaBackup(arquivo)) << pr.p->last().toStdString();
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKPG"), 2);
}

// Roles belong to the server: an archive made after a report ran (the reading
// role then holds grants on the tables) restores into a database of another
// name on a server that lacks that role, and so does one made with the grants;
// the new database's reading role reads the restored tables.
TEST(BackupPostgres, AnArchiveMadeAfterAReportRestoresUnderAnotherNameWithoutItsRole) {
    TempHome home;
    DicionarioBkpg dp;
    programasPostgres(home.path());
    PromptRoteiro pr;
    auto papeisComLeitura = [](TConexao &c) {
        return linhas(c, "SELECT grantee FROM information_schema.role_table_grants WHERE table_name = 'bkpg' "
                         "AND privilege_type = 'SELECT' AND grantee LIKE '%\\_leitura'");
    };
    for (const bool comPermissoes : {false, true}) {
        SCOPED_TRACE(comPermissoes ? "arquivo antigo, com as permissões" : "arquivo de hoje");
        const QString arquivo = home.path() + "/BACKUP/pg.BKP";
        QStringList antes;
        QString papelAntigo;
        {
            BancoPg a;
            antes = a.linhas();
            LeituraProtegidaTeste::EsquecePapeis();
            ASSERT_EQ(LeituraProtegida(a.db.conn(), "SELECT NOME FROM BKPG").Linhas.size(), 2);
            const QStringList papeis = papeisComLeitura(a.db.conn());
            ASSERT_EQ(papeis.size(), 1);
            papelAntigo = papeis[0];
            TVulXMLBackup bk(&a.db.conn());
            if (comPermissoes) {
                // The dump as it was made before: grants and owners in it.
                QStringList args = bk.ArgumentosDump(arquivo);
                args.removeAll("--no-privileges");
                args.removeAll("--no-owner");
                ASSERT_TRUE(QDir().mkpath(home.path() + "/BACKUP"));
                QProcess p;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("PGPASSWORD", a.db.conn().Password());
                p.setProcessEnvironment(env);
                p.start(TVulXMLBackup::ProgramaPostgres(0), args);
                ASSERT_TRUE(p.waitForFinished(60000));
                ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            } else {
                ASSERT_TRUE(bk.ExportaBackup(arquivo)) << pr.p->last().toStdString();
                // The role's password stays in the database.
                QProcess lista;
                lista.start(TVulXMLBackup::ProgramaPostgres(1), {"--list", arquivo});
                ASSERT_TRUE(lista.waitForFinished(60000));
                const QString itens = QString::fromUtf8(lista.readAllStandardOutput());
                EXPECT_TRUE(itens.contains("BKPG", Qt::CaseInsensitive));
                EXPECT_FALSE(itens.contains(EsquemaSenhaLeitura)) << itens.toStdString();
            }
            // The server loses the role (the archive goes to a new machine).
            execSql(a.db.conn(), "DROP OWNED BY \"" + papelAntigo + "\"");
            execSql(a.db.conn(), "DROP ROLE \"" + papelAntigo + "\"");
        }
        LeituraProtegidaTeste::EsquecePapeis();
        Fresh outro(Engine::Postgres);
        EXPECT_EQ(conta(outro.conn(), "SELECT COUNT(*) FROM pg_roles WHERE rolname = '" + papelAntigo + "'"), 0);
        TVulXMLBackup bk(&outro.conn());
        ASSERT_TRUE(bk.ImportaBackup(arquivo)) << pr.p->last().toStdString();
        EXPECT_EQ(pr.p->last(), "Backup restaurado com sucesso");
        EXPECT_EQ(linhas(outro.conn(), "SELECT ID, NOME, VALOR, DADOS, QUANDO FROM BKPG ORDER BY ID").size(), 2);
        // The restored tables belong to the account, and the new database's role reads them.
        EXPECT_EQ(linhas(outro.conn(), "SELECT tableowner = current_user FROM pg_tables WHERE tablename = 'bkpg'"),
                  QStringList({"true"}));
        const QStringList papeis = papeisComLeitura(outro.conn());
        ASSERT_EQ(papeis.size(), 1);
        EXPECT_NE(papeis[0], papelAntigo);
        const TLinhasLidas lidas = LeituraProtegida(outro.conn(), "SELECT NOME FROM BKPG WHERE ID = 1");
        ASSERT_EQ(lidas.Linhas.size(), 1);
        EXPECT_EQ(lidas.Linhas[0].value(0).toString(), antes.value(0).section('|', 1, 1));
        QFile::remove(arquivo);
    }
}

// A dump killed half-way leaves its piece beside the archive: the next dump
// of that name removes the pieces of its own name only, never one a dump
// still running holds.
TEST(BackupPostgres, TheNextDumpRemovesWhatAKilledOneOfItsNameLeft) {
    TempHome home;
    programasPostgres(home.path());
    PromptRoteiro pr;
    BancoPg b;
    const QString pasta = home.path() + "/BACKUP", arquivo = pasta + "/pg.BKP";
    ASSERT_TRUE(QDir().mkpath(pasta));
    const QStringList restos{"pg.BKP.a1B2c3.parcial", "pg.BKP.ZZZZZZ.parcial"};
    const QStringList ficam{"outro.BKP.a1B2c3.parcial", "pg.BKP.abc.parcial",    "pg.BKP.a1B2c3.parcial.txt",
                            "xpg.BKP.a1B2c3.parcial",   "pg.BKP.a1-2c3.parcial", "pg.BKP.emUso1.parcial"};
    for (const QString &n : restos + ficam) {
        QFile f(pasta + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PGDMP pedaço");
    }
    QFile emUso(pasta + "/pg.BKP.emUso1.parcial");
    ASSERT_TRUE(emUso.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(emUso.handle(), LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(TVulXMLBackup(&b.db.conn()).ExportaBackup(arquivo)) << pr.p->last().toStdString();
    QStringList esperado = ficam;
    esperado << "pg.BKP";
    esperado.sort();
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files, QDir::Name), esperado);
}

namespace {
// Another user of the database: a psql of its own that has read BKPG in a
// transaction it keeps open until fim (or 20 s at most).
struct OutroUsuario {
    QProcess psql;
    explicit OutroUsuario(const QString &banco) {
        psql.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", qEnvironmentVariable("VARDO_TEST_PG_PASSWORD"));
        psql.setProcessEnvironment(env);
        psql.start("psql", {"-X", "-q", "-h", qEnvironmentVariable("VARDO_TEST_PG_HOST"), "-p",
                            qEnvironmentVariable("VARDO_TEST_PG_PORT"), "-U", qEnvironmentVariable("VARDO_TEST_PG_USER"),
                            "-d", banco});
        psql.waitForStarted(10000);
        psql.write("BEGIN;\nSELECT COUNT(*) FROM BKPG;\n");
        psql.waitForBytesWritten(10000);
        QTimer::singleShot(20000, &psql, [this] { fim(); });
    }
    bool lendo(TConexao &c) {
        for (int i = 0; i < 200; ++i) {
            if (conta(c, "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                         "application_name = 'psql' AND state = 'idle in transaction'") == 1)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    void fim() {
        if (psql.state() == QProcess::NotRunning) return;
        psql.write("COMMIT;\n");
        psql.closeWriteChannel();
        psql.waitForFinished(10000);
    }
    ~OutroUsuario() { fim(); }
};
} // namespace

// A restore replaces the whole database: the other users' sessions are named
// before it starts and it goes on only on request (No by default); asked to
// go on while one holds a lock, it ends with a message instead of waiting.
// The program's own other connections are not others.
TEST(BackupPostgres, ARestoreNamesTheOtherSessionsAndNeverWaitsSilentlyOnTheirLocks) {
    TempHome home;
    programasPostgres(home.path());
    PromptRoteiro pr;
    BancoPg b;
    const QString arquivo = home.path() + "/pg.BKP";
    TVulXMLBackup bk(&b.db.conn());
    ASSERT_TRUE(bk.ExportaBackup(arquivo));
    execSql(b.db.conn(), "INSERT INTO BKPG (ID, NOME) VALUES (3, 'depois')");
    const QStringList depois = b.linhas();
    {
        const auto propria = b.db.another();
        EXPECT_EQ(conta(*propria, "SELECT COUNT(*) FROM BKPG"), 3);
        EXPECT_TRUE(bk.OutrasSessoes().isEmpty()) << bk.OutrasSessoes().join(" / ").toStdString();
        // Nor the connection a worker of this program opened on its thread
        // (the rights checks', the reports' reads).
        EXPECT_EQ(TTrabalhoBanco::DaSessao(b.db.conn()).Executa([](TConexao &c) { return conta(c, "SELECT COUNT(*) FROM BKPG"); }), 3);
        EXPECT_TRUE(bk.OutrasSessoes().isEmpty()) << bk.OutrasSessoes().join(" / ").toStdString();
    }

    OutroUsuario outro(b.db.name());
    ASSERT_TRUE(outro.lendo(b.db.conn())) << outro.psql.readAll().toStdString();
    {
        RoteiroComPadrao r;
        r.p->answers = {PromptAnswer::No};
        EXPECT_FALSE(bk.ImportaBackup(arquivo));
        ASSERT_EQ(r.p->shown.size(), 1) << r.p->texts().join(" / ").toStdString();
        const QString t = r.p->shown[0].text;
        EXPECT_EQ(r.p->shown[0].kind, "question");
        EXPECT_EQ(r.p->padroes, QList<bool>({false}));
        EXPECT_TRUE(t.startsWith("Há outras sessões conectadas a este banco de dados:\r\nusuário " +
                                 qEnvironmentVariable("VARDO_TEST_PG_USER") + ", máquina "))
            << t.toStdString();
        EXPECT_TRUE(t.contains(" (psql), conectada desde ")) << t.toStdString();
        EXPECT_EQ(t.count("\r\nusuário "), 1) << t.toStdString();
        EXPECT_TRUE(t.endsWith("\r\nA restauração substitui o banco de dados inteiro: os outros usuários devem sair "
                               "do sistema antes dela.\r\nDeseja restaurar o backup mesmo assim?"));
        EXPECT_EQ(b.linhas(), depois);
    }
    {
        PromptRoteiro r;
        r.p->answers = {PromptAnswer::Yes};
        bk.EsperaBloqueioMs = 500;
        EXPECT_FALSE(bk.ImportaBackup(arquivo));
        EXPECT_EQ(r.p->shown.last().kind, "warning");
        EXPECT_TRUE(r.p->last().startsWith("Problemas ao restaurar backup \r\n" + arquivo +
                                           "\r\nO banco de dados está em uso por outra sessão"))
            << r.p->last().toStdString();
        EXPECT_EQ(b.linhas(), depois);
    }
    // The restore's session left the server: a third user reads at once.
    const auto terceiro = b.db.another("terceiro");
    execSql(*terceiro, "SET statement_timeout = 10000");
    EXPECT_EQ(conta(*terceiro, "SELECT COUNT(*) FROM BKPG"), 3);
    EXPECT_EQ(outro.psql.state(), QProcess::Running) << "the other user was left alone";
    outro.fim();
    ASSERT_TRUE(bk.ImportaBackup(arquivo)) << pr.p->last().toStdString();
    EXPECT_EQ(b.linhas().size(), 2);
}

// Another instance of the program, run by the test below in a process of its
// own: two connections opened before its user logs in, one after, held
// until the test leaves a file "fim" in VARDO_TESTE_PASTA.
TEST(BackupPostgres, DISABLED_OutraInstanciaConectada) {
    const QString pasta = qEnvironmentVariable("VARDO_TESTE_PASTA");
    TConexao principal("principal");
    principal.ServerType = BD_PostgreSQL;
    principal.RemoteDatabase = qEnvironmentVariable("VARDO_TEST_PG_HOST") + '/' + qEnvironmentVariable("VARDO_TEST_PG_PORT") +
                               ':' + qEnvironmentVariable("VARDO_TESTE_BANCO");
    principal.Params = {"USER NAME=" + qEnvironmentVariable("VARDO_TEST_PG_USER"),
                        "PASSWORD=" + qEnvironmentVariable("VARDO_TEST_PG_PASSWORD")};
    principal.Open();
    TConexao transmissao("transmissao");
    principal.CloneTo(transmissao);
    transmissao.Open();
    TConexao::DefineUsuarioPrograma("MARIA");
    TConexao relatorios("relatorios");
    principal.CloneTo(relatorios);
    relatorios.Open();
    QFile(pasta + "/pronto").open(QIODevice::WriteOnly);
    for (int i = 0; i < 600 && !QFile::exists(pasta + "/fim"); ++i) QThread::msleep(50);
}

// Two instances of the program on one PostgreSQL database, with one database
// account: the restore's list shows the other instance once, however many
// connections it holds, by its program user and machine, with a readable
// time. This instance names itself by its user once logged in, on the
// connections open then and on those opened after.
TEST(BackupPostgres, TheOtherSessionsAreOneLinePerInstanceNamedByItsUser) {
    TempHome home;
    BancoPg b;
    TConexao::DefineUsuarioPrograma("JOAO");
    const QString proprio = "vardomensal/" + QString::number(QCoreApplication::applicationPid()) + "/JOAO";
    const QString nome = "SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()";
    EXPECT_EQ(linhas(b.db.conn(), nome), QStringList{proprio});
    EXPECT_EQ(linhas(*b.db.another(), nome), QStringList{proprio});
    TConexao::DefineUsuarioPrograma(QString());

    QProcess outra;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARDO_TESTE_PASTA", home.path());
    env.insert("VARDO_TESTE_BANCO", b.db.name());
    outra.setProcessEnvironment(env);
    outra.setProcessChannelMode(QProcess::MergedChannels);
    outra.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=BackupPostgres.DISABLED_OutraInstanciaConectada"});
    for (int i = 0; i < 1200 && !QFile::exists(home.path() + "/pronto"); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(home.path() + "/pronto")) << outra.readAll().toStdString();
    const QStringList outras = TVulXMLBackup(&b.db.conn()).OutrasSessoes();
    QFile(home.path() + "/fim").open(QIODevice::WriteOnly);
    outra.waitForFinished(30000);
    ASSERT_EQ(outras.size(), 1) << outras.join(" / ").toStdString();
    EXPECT_TRUE(QRegularExpression("^usuário MARIA, máquina [^,]+, conectada desde \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                    .match(outras[0])
                    .hasMatch())
        << outras[0].toStdString();
}

// Run by the test below in a process of its own, which it then kills.
TEST(BackupPostgres, DISABLED_RestauracaoDeUmProgramaMorto) {
    PromptRoteiro pr;
    BancoPg b;
    AppPaths::setBaseForTests(qEnvironmentVariable("VARDO_TESTE_PASTA"));
    TVulXMLBackup(&b.db.conn()).ImportaBackup(AppPaths::file("pg.BKP"));
    AppPaths::setBaseForTests(QString());
}

// A program killed during a PostgreSQL restore takes the restore program
// with it: none is left to commit after the user is gone.
TEST(BackupPostgres, KillingTheProgramEndsItsRestoreProgram) {
    TempHome home;
    const QString arquivoPid = home.path() + "/pid";
    {
        programaFalso(home.path() + "/pg_restore", "#!/bin/sh\necho $$ > '" + arquivoPid.toUtf8() + ".tmp'\nmv '" + arquivoPid.toUtf8() + ".tmp' '" +
                    arquivoPid.toUtf8() + "'\nexec sleep 120\n");
        QFile dump(home.path() + "/pg.BKP");
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    }
    QProcess programa;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARDO_TESTE_PASTA", home.path());
    programa.setProcessEnvironment(env);
    programa.setProcessChannelMode(QProcess::MergedChannels);
    programa.start(QCoreApplication::applicationFilePath(),
                   {"--gtest_also_run_disabled_tests", "--gtest_filter=BackupPostgres.DISABLED_RestauracaoDeUmProgramaMorto"});
    for (int i = 0; i < 1200 && !QFile::exists(arquivoPid); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(arquivoPid)) << programa.readAll().toStdString();
    programa.kill();
    programa.waitForFinished(10000);
    QFile f(arquivoPid);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t restauracao = pid_t(f.readAll().trimmed().toInt());
    ASSERT_GT(restauracao, 0);
    // Gone, or a zombie no one has reaped yet.
    const auto viva = [&] {
        QFile st(QString("/proc/%1/stat").arg(restauracao));
        if (!st.open(QIODevice::ReadOnly)) return false;
        const QByteArray l = st.readAll();
        return l.mid(l.lastIndexOf(')') + 2, 1) != "Z";
    };
    for (int i = 0; i < 200 && viva(); ++i) QThread::msleep(50);
    EXPECT_FALSE(viva());
    if (viva()) ::kill(restauracao, SIGKILL);
}

// "Cancelar" stops the restore program (whose single transaction the server then undoes).
TEST(BackupPostgres, ACancelledRestoreStopsItsProgram) {
    TempHome home;
    {
        programaFalso(home.path() + "/pg_restore", "#!/bin/sh\nexec sleep 120\n");
        QFile dump(home.path() + "/pg.BKP");
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    }
    PromptRoteiro pr;
    BancoPg b;
    TVulXMLBackup bk(&b.db.conn());
    TCancelamento cancelamento;
    bk.Cancelamento = &cancelamento;
    // Pressed while the program runs, from another thread as a window's would come.
    cancelamento.CancelaApos(300);
    EXPECT_FALSE(bk.ImportaBackup(home.path() + "/pg.BKP"));
    EXPECT_EQ(pr.p->texts(), QStringList({"Restauração do backup cancelada. O banco de dados não foi alterado."}));
    EXPECT_EQ(pr.p->shown.last().kind, "information");
}

// "Cancelar" as the restore program comes to the first, a middle or the last
// table's rows: the program is stopped before its commit and the database
// is as it was. Killed once its commit went through, the restore is done and
// said so, never called cancelled.
TEST(BackupPostgres, ACancelAtAnyTableUndoesTheRestoreAndOneAfterItsCommitIsNotCalledCancelled) {
    TempHome home;
    programasPostgres(home.path());
    BancoPg b(QStringList{"BKPGA", "BKPGB"});
    for (const char *t : {"BKPGA", "BKPGB"}) {
        execSql(b.db.conn(), QString("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, NOME VARCHAR(40))").arg(t));
        execSql(b.db.conn(), QString("INSERT INTO %1 SELECT g, 'linha ' || g FROM generate_series(1, 20000) g").arg(t));
    }
    const auto tudo = [&] {
        return b.linhas() + linhas(b.db.conn(), "SELECT COUNT(*), SUM(ID) FROM BKPGA") +
               linhas(b.db.conn(), "SELECT COUNT(*), SUM(ID) FROM BKPGB");
    };
    const QStringList doBackup = tudo();
    const QString arquivo = home.path() + "/pg.BKP";
    {
        PromptRoteiro pr;
        ASSERT_TRUE(TVulXMLBackup(&b.db.conn()).ExportaBackup(arquivo)) << pr.p->last().toStdString();
    }
    // A whole restore names each table as it comes to its rows.
    QStringList tabelas;
    {
        PromptRoteiro pr;
        TVulXMLBackup bk(&b.db.conn());
        bk.Progresso = [&](int, int, const QString &t) {
            if (t.startsWith("Importando tabela: ")) tabelas << t;
        };
        ASSERT_TRUE(bk.ImportaBackup(arquivo)) << pr.p->last().toStdString();
    }
    ASSERT_EQ(tabelas.size(), 3) << tabelas.join(" / ").toStdString();
    execSql(b.db.conn(), "DELETE FROM BKPGA WHERE ID > 100");
    execSql(b.db.conn(), "INSERT INTO BKPG (ID, NOME) VALUES (3, 'depois')");
    const QStringList antes = tudo();
    for (const QString &alvo : tabelas) {
        SCOPED_TRACE(alvo.toStdString());
        PromptRoteiro pr;
        TVulXMLBackup bk(&b.db.conn());
        TCancelamento cancelamento;
        bk.Cancelamento = &cancelamento;
        bk.Progresso = [&](int, int, const QString &t) {
            if (t == alvo) cancelamento.Cancela();
        };
        EXPECT_FALSE(bk.ImportaBackup(arquivo));
        EXPECT_EQ(pr.p->last(), "Restauração do backup cancelada. O banco de dados não foi alterado.");
        EXPECT_EQ(tudo(), antes);
    }
    // The server's program run whole, then a table named after its commit.
    const QString real = QFileInfo(home.path() + "/pg_restore").canonicalFilePath();
    ASSERT_FALSE(real.isEmpty());
    QFile::remove(home.path() + "/pg_restore");
    // (The archive's check reads it with the program as it is.)
    programaFalso(home.path() + "/pg_restore",
                  ("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --list|--file=*) exec '" + real +
                   "' \"$@\";; esac; done\n'" + real + "' \"$@\" || exit $?\n"
                   "echo 'pg_restore: processing data for table \"public.tarde\"' >&2\nexec sleep 30\n").toUtf8());
    PromptRoteiro pr;
    TVulXMLBackup bk(&b.db.conn());
    TCancelamento cancelamento;
    bk.Cancelamento = &cancelamento;
    bk.Progresso = [&](int, int, const QString &t) {
        if (t == "Importando tabela: TARDE") cancelamento.Cancela();
    };
    EXPECT_TRUE(bk.ImportaBackup(arquivo)) << pr.p->last().toStdString();
    EXPECT_TRUE(cancelamento.Cancelado());
    // (A session of an earlier run the server is still closing may be named first.)
    EXPECT_EQ(pr.p->last(), "Backup restaurado com sucesso\r\nO cancelamento chegou quando o backup já "
                            "estava gravado no banco de dados: a restauração foi concluída.");
    EXPECT_EQ(tudo(), doBackup);
}

// The link to the server stalls while the restore program runs: the lock
// watch, the end of the restore's session and what follows a cancel must not
// hold the window's thread, so "Cancelar" ends the restore at once; the
// program is stopped.
TEST(BackupPostgres, ACancelledRestoreEndsAtOnceWhileTheLinkStalls) {
    TempHome home;
    programasPostgres(home.path());
    BancoPg b;
    {
        PromptRoteiro pr;
        ASSERT_TRUE(TVulXMLBackup(&b.db.conn()).ExportaBackup(home.path() + "/pg.BKP")) << pr.p->last().toStdString();
    }
    // The archive's check reads it with the server's program; the restore's run only stalls.
    const QString marca = home.path() + "/comecou";
    const QString real = QFileInfo(home.path() + "/pg_restore").canonicalFilePath();
    ASSERT_FALSE(real.isEmpty());
    QFile::remove(home.path() + "/pg_restore");
    programaFalso(home.path() + "/pg_restore",
                  ("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --list|--file=*) exec '" + real +
                   "' \"$@\";; esac; done\ntouch '" + marca + "'\nexec sleep 120\n").toUtf8());
    PromptRoteiro pr;
    TReleBanco rb(b.db.conn());
    TVulXMLBackup bk(&rb.Conexao());
    TCancelamento cancelamento;
    bk.Cancelamento = &cancelamento;
    using relogio = std::chrono::steady_clock;
    std::atomic<relogio::rep> cancelouEm{0};
    std::atomic<bool> fim{false};
    std::thread parador([&] {
        for (int i = 0; i < 500 && !fim && !QFile::exists(marca); ++i) QThread::msleep(20);
        rb.Rele().Para();
        QThread::msleep(800);   // the watch has asked the server meanwhile
        cancelouEm = relogio::now().time_since_epoch().count();
        cancelamento.Cancela();
        // Whatever happens the link works again in the end: a restore that
        // holds the thread then fails on the clock instead of hanging the run.
        for (int i = 0; i < 600 && !fim; ++i) QThread::msleep(50);
        rb.Rele().Retoma();
    });
    EXPECT_FALSE(bk.ImportaBackup(home.path() + "/pg.BKP"));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        relogio::now() - relogio::time_point(relogio::duration(cancelouEm.load())))
                        .count();
    fim = true;
    parador.join();
    // The server can't say whether the restore's commit went through: the
    // user is told so, never that nothing changed.
    EXPECT_EQ(pr.p->last(), "Problemas ao restaurar backup \r\n" + home.path() + "/pg.BKP\r\nA restauração foi "
                            "interrompida, mas o servidor não respondeu a tempo para confirmar se o banco de dados "
                            "ficou como estava. Confira os dados antes de continuar.")
        << pr.p->texts().join(" / ").toStdString();
    EXPECT_LT(ms, 5000);
}

// The start-up's restore step (RESTAURABKP with "Restaurar backup" chosen).
TEST(BackupPostgres, StartUpRestoreRestoresAndReportsAFailure) {
    TempHome home;
    programasPostgres(home.path());
    PromptRoteiro pr;
    BancoPg b;
    const QString arquivo = home.path() + "/pg.BKP";
    ASSERT_TRUE(TVulXMLBackup(&b.db.conn()).ExportaBackup(arquivo));
    execSql(b.db.conn(), "DELETE FROM BKPG");
    apoio::ModuloConectado m(b.db.conn());
    {
        EscolhaFixa e(arquivo);
        EXPECT_EQ(m.m.RestauraBackup(), TdmTemplateConexao::TRestauracao::Restaurado);
    }
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKPG"), 2);
    {
        EscolhaFixa e(home.path() + "/nao_existe.BKP");
        EXPECT_EQ(m.m.RestauraBackup(), TdmTemplateConexao::TRestauracao::Falhou);
        EXPECT_TRUE(pr.p->last().startsWith("Problemas ao restaurar backup "));
    }
    {
        EscolhaFixa e({});
        EXPECT_EQ(m.m.RestauraBackup(), TdmTemplateConexao::TRestauracao::Falhou);
        EXPECT_EQ(pr.p->last(), "Necessário informar o arquivo de backup");
    }
    EXPECT_EQ(conta(b.db.conn(), "SELECT COUNT(*) FROM BKPG"), 2);
}

// The backup folder kept as CAMINHO of [BACKUP] in CONFIGBD.INI.
TEST(BackupPasta, StoredFolderIsTakenAMissingOneIsAskedForUntilItExists) {
    TempHome home;
    PromptRoteiro pr;
    const QString ini = home.path() + "/CONFIGBD.INI";
    auto grava = [&](const QString &caminho) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[CONEXAO]\r\nSERVIDOR=\r\n[BACKUP]\r\nCAMINHO=" + caminho.toUtf8() + "\r\n");
    };
    QTemporaryDir outra;
    grava(outra.path());
    EXPECT_EQ(TVulXMLBackup::LeArquivo(), outra.path());
    EXPECT_TRUE(pr.p->shown.isEmpty());

    // Gone: asked; a relative answer, or a missing folder the user won't create, is refused and
    // asked again; the good one is kept, trimmed.
    grava(home.path() + "/sumiu");
    pr.p->inputs = {"relativa", home.path() + "/nao/existe", "  " + outra.path() + "  "};
    pr.p->answers = {PromptAnswer::No};
    EXPECT_EQ(TVulXMLBackup::LeArquivo(), outra.path());
    EXPECT_EQ(pr.conta("input"), 3);
    EXPECT_EQ(pr.conta("warning"), 2);
    EXPECT_EQ(pr.p->shown.first().text, "Diretório do Backup?|Confirme ou altere o diretório do Backup");
    EXPECT_EQ(pr.p->texts().filter("não existe"),
              QStringList({"O diretório " + home.path() + "/nao/existe não existe. Deseja criá-lo?"}));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/nao/existe"));
    EXPECT_EQ(TIniFile(ini).ReadString("BACKUP", "CAMINHO"), outra.path());
    EXPECT_EQ(TIniFile(ini).ReadString("CONEXAO", "SERVIDOR", "x"), "");   // the rest survives

    // A missing folder the user agrees to create is created and kept.
    grava(home.path() + "/sumiu");
    pr.p->clear();
    pr.p->inputs = {home.path() + "/nova/pasta"};
    pr.p->answers = {PromptAnswer::Yes};
    EXPECT_EQ(TVulXMLBackup::LeArquivo(), home.path() + "/nova/pasta");
    EXPECT_TRUE(QFileInfo(home.path() + "/nova/pasta").isDir());
    EXPECT_EQ(pr.conta("warning"), 0);
    EXPECT_EQ(TIniFile(ini).ReadString("BACKUP", "CAMINHO"), home.path() + "/nova/pasta");

    // A cancelled question takes the program folder, kept too.
    grava("");
    pr.p->clear();
    EXPECT_EQ(QDir(TVulXMLBackup::LeArquivo()), QDir(home.path()));
    EXPECT_EQ(QDir(TIniFile(ini).ReadString("BACKUP", "CAMINHO")), QDir(home.path()));
    EXPECT_EQ(pr.conta("input"), 1);
    EXPECT_EQ(pr.conta("warning"), 0);

    // Without a configuration file none is created for it.
    QFile::remove(ini);
    EXPECT_EQ(QDir(TVulXMLBackup::LeArquivo()), QDir(home.path()));
    EXPECT_FALSE(QFile::exists(ini));
}

// Both the backup's and the restore's dialogs open where the backups are
// written, the archive's and the dump's alike.
TEST(BackupPasta, TheBackupAndRestoreDialogsOpenInTheBackupFolder) {
    for (const Engine motor : engines()) {
        SCOPED_TRACE(engineName(motor).toStdString());
        TempHome home;
        PromptRoteiro pr;
        BancoBackup b(true, motor);
        QTemporaryDir pasta;
        QFile f(home.path() + "/CONFIGBD.INI");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[BACKUP]\r\nCAMINHO=" + pasta.path().toUtf8() + "\r\n");
        f.close();
        QStringList abertas;
        SetEscolheArquivoBackup([&](bool, const QString &, const QString &p, const QString &) {
            abertas << p;
            return QString();
        });
        CriaBackupInterativo(&b.db.conn());
        RestauraBackupInterativo(&b.db.conn());
        SetEscolheArquivoBackup({});
        EXPECT_EQ(abertas, QStringList({pasta.path(), pasta.path()}));
        EXPECT_EQ(pr.p->texts(), motor == Engine::Postgres
                                     ? QStringList({"Necessário informar o diretório do backup ",
                                                    "Necessário informar o arquivo de backup"})
                                     : QStringList());
    }
}
