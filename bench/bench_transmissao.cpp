// A collective send of 200 taxpayer-months of 50 issued notes each to the
// local test city hall (registration check, packet, reply import and commit
// per taxpayer; the window's grid of the month, which its consult button
// fills before a send, is read untimed), against the least work the same
// send can do, overlapped as the send overlaps it: the bare driver reading
// what the packet carries (the taxpayers' municipal numbers once, each
// month's rows and its takers' registrations; prepared once where the driver
// lets a statement outlive a commit, each value taken with value(i)) on a
// connection and thread of its own, opened for the send, a month ahead; the
// two socket round trips the send must make, writing the very bytes it
// produced (the registration check and the packet) without our layer, the
// next check leaving once a reply came; then storing what the reply gives as
// the send stores it: the protocol on the month's notes and on its declaration (one
// prepared UPDATE each) and the protocol row in place of the month's earlier
// one (one prepared DELETE and INSERT), committed per taxpayer.
#include "exchange/cityhallexchange.h"
#include "foundation/support/tarefa.h"
#include "exchange/servidorteste.h"
#include "exchange/threadenvio.h"
#include "bancobench.h"
#include "foundation/db/query.h"
#include "rodabenchmarks.h"
#include "testdb.h"
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QDate>
#include <QSet>
#include <QTcpSocket>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <future>
#include <map>
#include <memory>

namespace {

const int Contribuintes = Tamanho(200, 3), Notas = Tamanho(50, 2);
const QStringList kTabelas = {"PARAMETROS", "CADASTRO", "CONTADOR", "NFEMITIDA", "NFEMITIDAITENS", "NFRECEBIDA",
                              "NFRECEBIDAITENS", "NFANULADA", "DESPESAS", "DECLARACAOMOV", "MOVPLANOCTABC",
                              "NFENTRADA", "NFENTRADAITEM", "DECLARACAOANUAL", "PROTORECEBIQAM", "SITUACAOTRIB",
                              "CNAE", "LANCDEBITOS", "BANCO", "CONTAS", "EMPRESA", "RELBOLETO"};

QString cnpj(int k) { return QStringLiteral("%1").arg(10000000000000LL + k, 14, 10, QChar('0')); }

// Released at the end of main, before the application object.
struct Ambiente {
    testdb::TempHome home;
    std::unique_ptr<testdb::Fresh> db;
    ServidorTeste servidor;
    std::atomic<int> protocolos{0};
    CityHallExchange troca;
    QList<QByteArray> pacotes;   // the packets one send produced, in order
    QList<QByteArray> situacoes; // and its registration checks
};
std::unique_ptr<Ambiente> amb;

void exec(TConexao &c, const QString &sql, const QVariantList &v = {}) {
    TQuery q(&c);
    q.SetText(sql);
    for (int i = 0; i < v.size(); ++i) q.ParamByName(QStringLiteral("P%1").arg(i + 1), v[i]);
    q.ExecSQL();
}

Ambiente &ambiente() {
    if (amb) return *amb;
    amb = std::make_unique<Ambiente>();
    amb->db = std::make_unique<testdb::Fresh>(MotorBench());
    TConexao &c = amb->db->conn();
    int n = 0;
    testdb::criaTabelasDicionario(c, dicionarioBench(), kTabelas, false);
    // The keys the program's database has: a month's look-ups go by them.
    for (const char *indice : {"NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF)",
                               "NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ)",
                               "CADASTRO (CAD_CNPJCPF)", "DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES)",
                               "PROTORECEBIQAM (CAD_CNPJCPF)", "NFRECEBIDA (CAD_CNPJCPF)", "NFRECEBIDAITENS (CAD_CNPJCPF)",
                               "NFANULADA (CAD_CNPJCPF)", "DESPESAS (CAD_CNPJCPF)", "NFENTRADA (CAD_CNPJCPF)",
                               "MOVPLANOCTABC (CAD_CNPJCPF)", "DECLARACAOANUAL (CAD_CNPJCPF)"})
        exec(c, QStringLiteral("CREATE INDEX IX%1 ON %2").arg(++n).arg(QString::fromLatin1(indice)));
    amb->servidor.responde([](const QByteArray &req) { return ServidorTeste::prefeitura(req, amb->protocolos); });
    c.StartTransaction();
    exec(c, "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CHAVEVALIDACAO) VALUES ('127.0.0.1', :P1, 'chave')",
         {int(amb->servidor.porta())});
    exec(c, "INSERT INTO CONTADOR (CTD_CODIGO, CTD_CODIGOCRC, CTD_CNPJCPF, CTD_EMAIL) VALUES (1, 'CRC1', '99988877766', 'c@d.br')");
    exec(c, "INSERT INTO SITUACAOTRIB (CST_CODIGO, SIT_CODIGO) VALUES (1, 1)");
    exec(c, "INSERT INTO CNAE (CNE_CODIGO, CNE_DESCRICAO) VALUES ('107', 'Servico')");
    TQuery cad(&c), nota(&c), item(&c), decl(&c);
    cad.SetText("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_INSCMUNICIPAL) VALUES (:C, 'EMC', :R, :I)");
    // As the notes window saves them, with the issue's year and month: the
    // reply's stamps find each note by them.
    nota.SetText("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, PDT_CNPJCPF, NFE_VLRSERVICO,"
                 " NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_VLRBASECALCISS, NFE_VLRISS, NFE_COMPLEMENTAR, NFE_QAMANO, NFE_QAMMES)"
                 " VALUES (:C, 'A', :N, :D, '52998224725', 200, 0, 200, 200, 10, 'N', 2024, 3)");
    item.SetText("INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ,"
                 " NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO, CST_CODIGO)"
                 " VALUES (:C, 'A', :N, '1.07', 1, 'Suporte técnico', 5, 10, 200, '0107', 1)");
    decl.SetText("INSERT INTO DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS)"
                 " VALUES (:C, 2024, 3, 'N', 'S')");
    for (int k = 1; k <= Contribuintes; ++k) {
        cad.ParamByName("C", cnpj(k));
        cad.ParamByName("R", QStringLiteral("Empresa %1").arg(k));
        cad.ParamByName("I", QString::number(1000 + k));
        cad.ExecSQL();
        decl.ParamByName("C", cnpj(k));
        decl.ExecSQL();
        for (int n = 1; n <= Notas; ++n) {
            nota.ParamByName("C", cnpj(k));
            nota.ParamByName("N", n);
            nota.ParamByName("D", QDate(2024, 3, 1 + n % 28));
            nota.ExecSQL();
            item.ParamByName("C", cnpj(k));
            item.ParamByName("N", n);
            item.ExecSQL();
        }
    }
    c.Commit();
    amb->troca.SetConexoes(&c, &c);
    return *amb;
}

// The month as it was before any send.
void desfazEnvios(TConexao &c) {
    exec(c, "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = NULL");
    exec(c, "UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = NULL");
    exec(c, "DELETE FROM PROTORECEBIQAM");
}

// The window's grid of the month, as its consult button fills it before a send.
QList<TLinhaEnvio> gradeDoMes(Ambiente &a) {
    QList<TLinhaEnvio> grade;
    ConsultaColetiva(grade, 3, 2024, false, false, &a.db->conn());
    return grade;
}

// One collective send of the grid's taxpayer-months; returns the rows'
// statuses that were not "Transmitido".
int envioColetivo(Ambiente &a, QList<TLinhaEnvio> grade) {
    TThreadEnvio t(a.troca);
    t.Coletivo = true;
    t.Linhas = &grade;
    t.Visiveis = LinhasVisiveis(grade, TFiltroGrade::ComTransmitido);
    t.Execute();
    int falhas = 0;
    for (const TLinhaEnvio &l : grade) falhas += l.Status != envio::Transmitido;
    return falhas;
}

// The requests of one send, from the server's request number `antes` on.
void guardaRequisicoes(Ambiente &a, int antes) {
    for (const QByteArray &r : a.servidor.requisicoes().mid(antes)) {
        const QByteArray tipo = ServidorTeste::valorTag(r, "TIPOREGISTRO");
        if (tipo == "VARDOMENSAL20") a.pacotes << r;
        else if (tipo == "SITUACAOCADASTRAL") a.situacoes << r;
    }
}

void BM_EnvioColetivo(benchmark::State &state) {
    Ambiente &a = ambiente();
    TConexao &c = a.db->conn();
    for (auto _ : state) {
        state.PauseTiming();
        desfazEnvios(c);
        // The grid is the consult's work, a step of its own before the send.
        QList<TLinhaEnvio> grade = gradeDoMes(a);
        const int antes = int(a.servidor.requisicoes().size());
        state.ResumeTiming();
        if (envioColetivo(a, std::move(grade)) != 0) state.SkipWithError("um contribuinte não foi transmitido");
        state.PauseTiming();
        if (a.pacotes.isEmpty())
                guardaRequisicoes(a, antes);
        if (ContaSql(c, QStringLiteral("SELECT COUNT(*) FROM NFEMITIDA WHERE PTL_PROTOCOLORECEB IS NULL")) != 0) state.SkipWithError("uma nota enviada ficou sem o protocolo");
        state.ResumeTiming();
    }
    state.counters["contribuintes"] = Contribuintes;
}

// One request and its framed reply over a fresh connection, blocking; empty
// when the server did not answer.
QByteArray idaEVolta(quint16 porta, const QByteArray &pacote) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(5000)) return {};
    s.write(ServidorTeste::quadro(pacote));
    QByteArray r;
    qint64 total = -1;
    while (total < 0 || r.size() < total + 4) {
        if (!s.waitForReadyRead(5000)) return {};
        r += s.readAll();
        if (total < 0 && r.size() >= 4) total = qFromBigEndian<quint32>(r.constData());
    }
    return r.mid(4, total);
}

// A statement of the bare driver, prepared.
std::unique_ptr<QSqlQuery> prepara(const QSqlDatabase &bd, const QString &sql) {
    auto q = std::make_unique<QSqlQuery>(bd);
    q->setForwardOnly(true);
    if (!q->prepare(sql)) throw EDatabaseError(q->lastError().text());
    return q;
}

bool executa(QSqlQuery &q, const QVariantList &valores) {
    for (int i = 0; i < valores.size(); ++i) q.bindValue(i, valores[i]);
    return q.exec();
}

// The month's notes stamped by their keys and the row version read, as the
// send must (a note added or changed during the exchange keeps its state, and
// a window holding a note read before can no longer save it over the stamp):
// each row's number and issue date, the taxpayer, series, competence and
// version (one for the whole month here) said once, the version advanced;
// `lote` rows per statement run.
QString sqlCarimbo(int lote) {
    QStringList ramos;
    for (int r = 0; r < lote; ++r) ramos << QStringLiteral("(NFE_NUMERONF = ? AND NFE_DTEMISSAO = ?)");
    return QStringLiteral("UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = ?, BD_INTREF = CASE WHEN BD_INTREF IS NULL"
                          " THEN 0 WHEN BD_INTREF <= 100 THEN BD_INTREF + 1 ELSE 0 END WHERE CAD_CNPJCPF = ?"
                          " AND NFE_SERIE = ? AND NFE_QAMANO = ? AND NFE_QAMMES = ? AND COALESCE(BD_INTREF, -1) = ?"
                          " AND (") +
           ramos.join(QStringLiteral(" OR ")) + ')';
}

// A thread whose event loop runs the jobs posted to it, in order.
struct Fio {
    QThread thread;
    QObject contexto;
    Fio() {
        contexto.moveToThread(&thread);
        thread.start();
    }
    ~Fio() {
        thread.quit();
        thread.wait();
    }
    // f runs on the thread, after what was posted before; its value or
    // exception comes through the future.
    template <typename F> auto posta(F f) {
        using R = std::invoke_result_t<F &>;
        auto tarefa = std::make_shared<std::packaged_task<R()>>(std::move(f));
        std::future<R> futuro = tarefa->get_future();
        QMetaObject::invokeMethod(&contexto, [tarefa] { (*tarefa)(); }, Qt::QueuedConnection);
        return futuro;
    }
};

// Number and issue date of each note read, and the month's row version
// (-1: none yet); a month whose notes differ in it is not this floor's case.
struct Chaves {
    QList<std::pair<QVariant, QVariant>> notas;
    QVariant versao;
    bool versoesIguais = true;
};

// The reads of the month by the bare driver, on a connection of their own.
struct LeituraPeloDriver {
    QSqlDatabase bd;
    bool porTransacao = false;
    std::unique_ptr<QSqlQuery> opcionais, notas, itens, declaracao, tomador;
    // Each statement's column count, by its text: QIBASE's record() asks the
    // catalogue on every call, and a statement prepared anew has the same columns.
    std::map<QString, int> colunas;
    int colTomador = -1, colNumero = -1, colEmissao = -1, colVersao = -1;
    QString erro;

    std::unique_ptr<QSqlQuery> prepara(const QString &sql) const { return ::prepara(bd, sql); }
    void preparaTudo() {
        const QString notasDoMes = QStringLiteral(" WHERE N.CAD_CNPJCPF = ? AND N.NFE_DTEMISSAO BETWEEN ? AND ?"
                                                  " AND (N.NFE_COMPLEMENTAR = ? OR N.NFE_COMPLEMENTAR = '')");
        // What else the month may hold (cancelled and received notes,
        // expenses, bank moves, entry notes, the yearly declaration), in
        // one statement: the packet carries their sections, empty here.
        opcionais = prepara("SELECT COUNT(*) FROM NFANULADA WHERE CAD_CNPJCPF = ? AND NFA_DTANULACAO BETWEEN ? AND ?"
                            " UNION ALL SELECT COUNT(*) FROM NFRECEBIDA WHERE CAD_CNPJCPF = ? AND NFR_DTEMISSAO BETWEEN ? AND ?"
                            " UNION ALL SELECT COUNT(*) FROM DESPESAS WHERE CAD_CNPJCPF = ? AND DCT_ANO = ? AND DCT_MES = ?"
                            " UNION ALL SELECT COUNT(*) FROM MOVPLANOCTABC WHERE CAD_CNPJCPF = ? AND MBC_ANO = ? AND MBC_MES = ?"
                            " UNION ALL SELECT COUNT(*) FROM NFENTRADA WHERE CAD_CNPJCPF = ? AND NEO_DTEMISSAO BETWEEN ? AND ?"
                            " UNION ALL SELECT COUNT(*) FROM DECLARACAOANUAL WHERE CAD_CNPJCPF = ? AND DEA_ANO = ?");
        // The month's notes in the packet's order, and the items of those notes.
        notas = prepara("SELECT * FROM NFEMITIDA N" + notasDoMes + " ORDER BY N.NFE_SERIE, N.NFE_NUMERONF");
        itens = prepara("SELECT I.* FROM NFEMITIDAITENS I JOIN NFEMITIDA N ON N.CAD_CNPJCPF = I.CAD_CNPJCPF"
                        " AND N.NFE_SERIE = I.NFE_SERIE AND N.NFE_NUMERONF = I.NFE_NUMERONF" + notasDoMes +
                        " ORDER BY I.NFE_SERIE, I.NFE_NUMERONF, I.NEI_CODSEQ");
        declaracao = prepara("SELECT * FROM DECLARACAOMOV WHERE CAD_CNPJCPF = ? AND DCM_ANO = ? AND DCM_MES = ?");
        tomador = prepara("SELECT * FROM CADASTRO WHERE CAD_CNPJCPF = ?");
    }
    // Every value of every row taken, as the packet takes them; linha sees each row.
    bool le(QSqlQuery &q, const QVariantList &valores, const std::function<void(QSqlQuery &)> &linha) {
        if (!executa(q, valores)) return false;
        auto [col, novo] = colunas.try_emplace(q.lastQuery(), 0);
        if (novo) col->second = q.record().count();
        const int n = col->second;
        while (q.next()) {
            for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(q.value(i));
            if (linha) linha(q);
        }
        q.finish();
        return true;
    }
    // One taxpayer-month; its notes' keys, or an error in erro.
    Chaves leMes(const QString &contribuinte) {
        const QDate inicio(2024, 3, 1), fim(2024, 3, 31);
        // QIBASE runs a prepared statement in the transaction it was
        // prepared in: there each month's reading prepares its statements.
        if (porTransacao) {
            bd.transaction();
            preparaTudo();
        }
        const QString &c1 = contribuinte;
        bool ok = le(*opcionais, {c1, inicio, fim, c1, inicio, fim, c1, 2024, 3, c1, 2024, 3, c1, inicio, fim, c1, 2023},
                     nullptr);
        QSet<QString> tomadores;
        Chaves chaves;
        ok = ok && le(*notas, {contribuinte, inicio, fim, "N"}, [&](QSqlQuery &q) {
            if (colTomador < 0) {
                const QSqlRecord r = q.record();
                colTomador = r.indexOf("PDT_CNPJCPF"), colNumero = r.indexOf("NFE_NUMERONF"),
                colEmissao = r.indexOf("NFE_DTEMISSAO"), colVersao = r.indexOf("BD_INTREF");
            }
            tomadores.insert(q.value(colTomador).toString());
            chaves.notas.append({q.value(colNumero), q.value(colEmissao)});
            const QVariant v = q.value(colVersao);
            const QVariant versao = v.isNull() ? QVariant(-1) : v;
            if (chaves.notas.size() == 1) chaves.versao = versao;
            else if (versao.toInt() != chaves.versao.toInt()) chaves.versoesIguais = false;
        });
        ok = ok && le(*itens, {contribuinte, inicio, fim, "N"}, nullptr) &&
             le(*declaracao, {contribuinte, 2024, 3}, nullptr);
        for (const QString &t : std::as_const(tomadores)) ok = ok && le(*tomador, {t}, nullptr);
        if (porTransacao) {
            opcionais.reset(), notas.reset(), itens.reset(), declaracao.reset(), tomador.reset();
            bd.commit();
        }
        if (!ok) erro = QStringLiteral("leitura pelo driver falhou");
        return chaves;
    }
};

void BM_LeituraEIdaEVolta(benchmark::State &state) {
    Ambiente &a = ambiente();
    if (a.pacotes.isEmpty()) {
        desfazEnvios(a.db->conn());
        const int antes = int(a.servidor.requisicoes().size());
        envioColetivo(a, gradeDoMes(a));
        guardaRequisicoes(a, antes);
    }
    TConexao &c = a.db->conn();
    // QIBASE runs a prepared statement in the transaction it was prepared in
    // (a SELECT prepared outside one keeps a snapshot of its own open): to see
    // what the taxpayers before it committed, every statement is prepared in
    // each taxpayer's transaction there. PostgreSQL keeps them over commits.
    const bool preparaPorTransacao = MotorBench() == testdb::Engine::Firebird;
    // The fewest statement runs for the stamps: a month's notes in one where
    // the statement stays prepared; where it is prepared per taxpayer a long
    // one costs more to prepare than its runs save.
    const int lote = preparaPorTransacao ? 4 : Notas;
    // As the send does: the next month is read on a connection and thread of
    // their own while the current one is sent and stored, and its
    // registration check travels on another while the reply is stored.
    Fio fioLeitura, fioRede;
    LeituraPeloDriver leitura;
    const QString conexaoLeitura = QStringLiteral("piso_leitura");
    // The store's connection is the driver's, taken of ours once: nothing
    // timed below goes through our layer.
    QSqlDatabase bd = c.db();
    const QString principal = bd.connectionName();
    for (auto _ : state) {
        state.PauseTiming();
        desfazEnvios(c);
        state.ResumeTiming();
        // A send opens its reading connection, and closes it at its end.
        fioLeitura.posta([&] {
            leitura.porTransacao = preparaPorTransacao;
            leitura.bd = QSqlDatabase::cloneDatabase(principal, conexaoLeitura);
            if (!leitura.bd.open()) throw EDatabaseError(leitura.bd.lastError().text());
        }).get();
        // The taxpayers' municipal numbers (the registration check's) are
        // read once for the send.
        int inscricoes = 0;
        {
            QSqlQuery q(bd);
            q.setForwardOnly(true);
            if (!q.exec("SELECT CAD_CNPJCPF, CAD_INSCMUNICIPAL FROM CADASTRO WHERE CAD_TIPOCADASTRO = 'EMC'"))
                state.SkipWithError("leitura pelo driver falhou");
            while (q.next()) benchmark::DoNotOptimize(q.value(1)), ++inscricoes;
        }
        if (inscricoes != Contribuintes) state.SkipWithError("inscrições lidas não conferem");
        std::unique_ptr<QSqlQuery> carimbo, carimboDeclaracao, anterior, protocolo;
        auto preparaGravacao = [&] {
            carimbo = prepara(bd, sqlCarimbo(lote));
            carimboDeclaracao = prepara(bd, "UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = ? WHERE CAD_CNPJCPF = ?"
                                           " AND DCM_ANO = ? AND DCM_MES = ?");
            anterior = prepara(bd, "DELETE FROM PROTORECEBIQAM WHERE CAD_CNPJCPF = ? AND PTL_QAMANO = ? AND PTL_QAMMES = ?"
                                  " AND PTL_COMPLEMENTAR = ?");
            protocolo = prepara(bd, "INSERT INTO PROTORECEBIQAM (PTL_DATA, PTL_HORA, PTL_PROTOCOLORECEB, PTL_IP,"
                                   " PTL_FORMARECEB, CAD_CNPJCPF, PTL_QAMANO, PTL_QAMMES, PTL_TIPOPROTOCOLO,"
                                   " PTL_COMPLEMENTAR, PTL_EMISSORNFSE, PTL_ATUALIZADO)"
                                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        };
        auto soltaGravacao = [&] {
            for (auto *q : {&carimbo, &carimboDeclaracao, &anterior, &protocolo}) q->reset();
        };
        if (!preparaPorTransacao) {
            preparaGravacao();
            fioLeitura.posta([&] { leitura.preparaTudo(); }).get();
        }
        std::future<Chaves> proximaLeitura = fioLeitura.posta([&] { return leitura.leMes(cnpj(1)); });
        std::future<QByteArray> proximaSituacao;
        for (int k = 1; k <= Contribuintes; ++k) {
            const QString contribuinte = cnpj(k);
            const Chaves chaves = proximaLeitura.get();
            if (!leitura.erro.isEmpty() || chaves.notas.size() != Notas || !chaves.versoesIguais) {
                state.SkipWithError("leitura pelo driver falhou");
                break;
            }
            if (k < Contribuintes) proximaLeitura = fioLeitura.posta([&leitura, k] { return leitura.leMes(cnpj(k + 1)); });
            const QByteArray situacao = k == 1 ? idaEVolta(a.servidor.porta(), a.situacoes.value(0)) : proximaSituacao.get();
            const QByteArray resposta = situacao.isEmpty() ? QByteArray() : idaEVolta(a.servidor.porta(), a.pacotes.value(k - 1));
            if (resposta.isEmpty()) {
                state.SkipWithError("servidor não respondeu");
                break;
            }
            if (k < Contribuintes) {
                const quint16 porta = a.servidor.porta();
                const QByteArray pedido = a.situacoes.value(k);
                proximaSituacao = fioRede.posta([porta, pedido] { return idaEVolta(porta, pedido); });
            }
            const QString prot = QString::fromLatin1(ServidorTeste::valorTag(resposta, "PROTOCOLORECEBIMENTO")).remove('"');
            bd.transaction();
            if (preparaPorTransacao) preparaGravacao();
            bool gravou = true;
            int carimbadas = 0;
            const qsizetype n = chaves.notas.size();
            for (qsizetype inicioLote = 0; gravou && inicioLote < n; inicioLote += lote) {
                QVariantList v = {prot, contribuinte, "A", 2024, 3, chaves.versao};
                // A short last batch repeats its last row.
                for (int r = 0; r < lote; ++r) {
                    const auto &[numero, emissao] = chaves.notas[qMin(inicioLote + r, n - 1)];
                    v << numero << emissao;
                }
                gravou = executa(*carimbo, v);
                carimbadas += carimbo->numRowsAffected();
            }
            // A note changed since its reading would come back to the user, as the send's do.
            gravou = gravou && carimbadas == n;
            if (!gravou || !executa(*carimboDeclaracao, {prot, contribuinte, 2024, 3}) ||
                !executa(*anterior, {contribuinte, 2024, 3, "N"}) ||
                !executa(*protocolo, {QDate(2024, 4, 3), QTime(10, 11, 12), prot, "10.0.0.1", "INTERNET", contribuinte,
                                      2024, 3, "ORIGINAL", "N", "N", "S"})) {
                state.SkipWithError("gravação pelo driver falhou");
                bd.rollback();
                break;
            }
            if (preparaPorTransacao) soltaGravacao();
            bd.commit();
        }
        // Nothing left running when the run ends early.
        if (proximaLeitura.valid()) proximaLeitura.wait();
        if (proximaSituacao.valid()) proximaSituacao.wait();
        soltaGravacao();
        fioLeitura.posta([&] {
            leitura = LeituraPeloDriver();
            QSqlDatabase::removeDatabase(conexaoLeitura);
        }).get();
        state.PauseTiming();
        if (ContaSql(c, QStringLiteral("SELECT COUNT(*) FROM NFEMITIDA WHERE PTL_PROTOCOLORECEB IS NULL")) != 0 ||
            ContaSql(c, QStringLiteral("SELECT COUNT(*) FROM NFEMITIDA WHERE BD_INTREF IS NULL")) != 0 ||
            ContaSql(c, QStringLiteral("SELECT COUNT(*) FROM PROTORECEBIQAM")) != Contribuintes)
            state.SkipWithError("a gravação pelo driver não guardou o protocolo");
        state.ResumeTiming();
    }
    state.counters["contribuintes"] = Contribuintes;
}

} // namespace

// Six sends each, taking turns: a slow spell of a shared machine lasts about a send.
BENCHMARK(BM_EnvioColetivo)->Apply(Alternadas<6>);
BENCHMARK(BM_LeituraEIdaEVolta)->Apply(Alternadas<6>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    setPrompt(std::make_shared<ScriptedPrompt>());
    return RodaBenchmarks(argc, argv,
                          {{"envio coletivo por contribuinte-mês (envio / leitura, idas e voltas da situação e do pacote e gravação do protocolo)",
                            "BM_EnvioColetivo", "BM_LeituraEIdaEVolta", 1.5}},
                          [] { amb.reset(); }, true);
}
