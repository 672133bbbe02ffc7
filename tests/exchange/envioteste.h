#pragma once
// The exchange tests' database and city-hall server: a taxpayer with its
// accountant and parameters pointing at the test server.
#include "servidorteste.h"
#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/cityhallexchange.h"
#include "exchange/estadoenvio.h"
#include "exchange/preparaenvio.h"
#include "foundation/db/query.h"
#include "foundation/support/prompt.h"
#include "foundation/support/textcodec.h"
#include <QDate>
#include <QSemaphore>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace envioteste {
using namespace testdb;

// The taxpayer whose declaration is sent; emitida and declaracao use it by default.
inline const QString CONTRIB = QStringLiteral("11222333000181");
// The counterpart recorded on every issued note.
inline const QString PARCEIRO = QStringLiteral("52998224725");

// Every table criaTabelasTeste creates for each test; a table missing here does not exist in the
// fresh database.
inline const QStringList kTabelas = {"PARAMETROS", "CADASTRO", "CONTADOR", "NFEMITIDA", "NFEMITIDAITENS", "NFRECEBIDA",
                              "NFRECEBIDAITENS", "NFANULADA", "DESPESAS", "DECLARACAOMOV", "MOVPLANOCTABC",
                              "NFENTRADA", "NFENTRADAITEM", "DECLARACAOANUAL", "PROTORECEBIQAM", "SITUACAOTRIB",
                              "CNAE", "LANCDEBITOS", "BANCO", "CONTAS", "EMPRESA", "RELBOLETO"};


// The server's answer to the registration check.
inline QByteArray situacao(const QString &ativo, const QString &permite, const QString &sit, const QString &mensagem) {
    return ServidorTeste::situacao(ativo, permite, sit, mensagem);
}
// All flags "S", status ATIVO and no message: a registration allowed to send.
inline const QByteArray kAtivo = situacao("S", "S", "ATIVO", "");

// A declaration reply of March 2024 (or of another month) with its protocol section (or without it).
inline QByteArray respostaDeclaracao(bool comProtocolo = true, const QString &cnpj = CONTRIB, int mes = 3) {
    // The protocol is always PRT-77 and the year always 2024, so only the taxpayer and month vary.
    return ServidorTeste::respostaDeclaracao(cnpj, mes, 2024, QStringLiteral("PRT-77"), comProtocolo);
}

class EnvioBase : public ::testing::TestWithParam<testdb::Engine> {
protected:
    void SetUp() override {
        // Each test starts on an empty database of the engine given as the test's parameter.
        db = std::make_unique<Fresh>(GetParam());
        criaTabelasTeste(db->conn(), kTabelas);
        // The exchange reads its host and port from PARAMETROS, so this row points it at the
        // server this fixture owns.
        exec("INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CHAVEVALIDACAO, PRT_LINKBOLETOSEFAZ, PRT_BASE)"
             " VALUES ('127.0.0.1', :P1, 'segredo', 'https://sefaz.exemplo/boleto', 'B&1')",
             {int(servidor.porta())});
        exec("INSERT INTO CONTADOR (CTD_CODIGO, CTD_CODIGOCRC, CTD_CNPJCPF, CTD_EMAIL) VALUES (1, 'CRC9', '99988877766', 'c@d.br')");
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES (:P1, 'EMC', 'ACME')", {CONTRIB});
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES (:P1, 'EIM', 'FULANO')", {PARCEIRO});
        exec("INSERT INTO SITUACAOTRIB (CST_CODIGO, SIT_CODIGO) VALUES (1, 1)");
        exec("INSERT INTO SITUACAOTRIB (CST_CODIGO, SIT_CODIGO) VALUES (2, 2)");
        exec("INSERT INTO CNAE (CNE_CODIGO, CNE_DESCRICAO) VALUES ('107', 'Servico')");
        // TearDown replaces the prompt with an empty ScriptedPrompt, so no script set by one test
        // carries into the next.
        p = scriptedPrompt();
        // The same connection is passed for both roles the exchange takes.
        troca.SetConexoes(&db->conn(), &db->conn());
        // Three seconds is enough for a local server; retemResposta raises it to 180 s while a
        // reply is held.
        troca.TempoRespostaMs = 3000;
        envio = std::make_unique<TEnvioDeclaracao>(troca);
        // These fields match the period the helpers write (March 2024), so the rows they insert
        // belong to the declaration being sent.
        envio->FCNPJ = CONTRIB;
        envio->FMes = 3;
        envio->FAno = 2024;
        envio->FSenhaTransmissao = "segredo";
        envio->FInscricaoMunicipal = "4455";
        envio->FGeraGuiaComplementar = "N";
    }
    void TearDown() override { setPrompt(std::make_shared<ScriptedPrompt>()); }
    void exec(const QString &sql, const QVariantList &v = {}) {
        TQuery q(&db->conn());
        q.SetText(sql);
        // Values bind by position: v[0] goes to :P1, v[1] to :P2, and so on.
        for (int i = 0; i < v.size(); ++i) q.ParamByName(QStringLiteral("P%1").arg(i + 1), v[i]);
        q.ExecSQL();
    }
    QString valor(const QString &sql) {
        TQuery q(&db->conn());
        q.SetText(sql);
        q.Open();
        // Returns the literal "<nenhum>" when the query yields no row, otherwise the first column
        // as trimmed text.
        return q.Eof() ? QString("<nenhum>") : q.Field(0).toString().trimmed();
    }
    // An issued note of March 2024 (values in cents-exact doubles).
    void emitida(int numero, double servico, double total, const QVariant &complementar = "N",
                 const QString &cnpj = CONTRIB, const QString &protocolo = QString()) {
        // The date 2024-03-10 places the note inside the declared month; a null protocolo is bound
        // as SQL NULL, not as an empty string.
        exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, PDT_CNPJCPF, NFE_VLRSERVICO,"
             " NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB)"
             " VALUES (:P1, 'A', :P2, :P3, :P4, :P5, 0, :P6, :P7, :P8)",
             {cnpj, numero, QDate(2024, 3, 10), PARCEIRO, servico, total, complementar,
              protocolo.isNull() ? QVariant() : QVariant(protocolo)});
    }
    void itemEmitida(int numero, int seq, double total, double aliq, double iss, int cst = 1, const QString &atv = "0107") {
        // The service code is derived from seq: seq 2 gives "S2".
        exec("INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ,"
             " NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO, CST_CODIGO)"
             " VALUES (:P1, 'A', :P2, :P3, :P4, 'Servico', :P5, :P6, :P7, :P8, :P9)",
             {CONTRIB, numero, "S" + QString::number(seq), seq, aliq, iss, total, atv, cst});
    }
    void declaracao(const QString &prestados, const QString &tomados, const QString &protocolo = QString(),
                    const QString &cnpj = CONTRIB) {
        // As with emitida, a null protocolo becomes SQL NULL.
        exec("INSERT INTO DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS,"
             " PTL_PROTOCOLORECEB) VALUES (:P1, 2024, 3, :P2, :P3, :P4)",
             {cnpj, prestados, tomados, protocolo.isNull() ? QVariant() : QVariant(protocolo)});
    }
    void limpaMes() {
        // Only the month's rows go; parameters, registrations, tax situations and CNAE stay for
        // the next step of the test.
        for (const char *t : {"NFEMITIDA", "NFEMITIDAITENS", "NFRECEBIDA", "NFANULADA", "DESPESAS", "DECLARACAOMOV",
                              "PROTORECEBIQAM"})
            exec(QString("DELETE FROM ") + t);
    }

    // The packet's reply is held until `durante` has run on the test's
    // thread, once the check and the packet reached the server: the user's
    // work while the exchange waits on the city hall. What it threw is in
    // erroRetida.
    void retemResposta(const QByteArray &verificacao, const QByteArray &resposta, std::function<void()> durante) {
        // The script answers only the first connection (the registration check); with the script
        // then empty, the next connection goes to the responder below.
        servidor.roteiro({{ServidorTeste::Acao::Responde, verificacao}});
        servidor.responde([this, resposta](const QByteArray &) {
            // This runs on the server's thread and blocks it for up to 120 s, until the timer's
            // handler releases the semaphore.
            retida.tryAcquire(1, 120000);
            return ServidorTeste::Passo{ServidorTeste::Acao::Responde, resposta};
        });
        // Kept above the 120 s hold, so the exchange does not give up before the held reply is
        // sent.
        troca.TempoRespostaMs = 180000;
        vigiaRetida.setInterval(10);
        // The timer fires only while the test's thread runs an event loop, so durante runs in the
        // middle of the exchange's wait.
        QObject::connect(&vigiaRetida, &QTimer::timeout, [this, durante = std::move(durante)] {
            // Two recorded requests mean the check and the packet have both arrived; before that
            // the packet's reply is not yet held.
            if (servidor.requisicoes().size() < 2) return;
            vigiaRetida.stop();
            try {
                durante();
            } catch (const std::exception &e) {
                erroRetida = QString::fromUtf8(e.what());
            }
            retida.release();
        });
        vigiaRetida.start();
    }

    TempHome home;
    // Declared before the server, so its thread never outlives a held reply.
    QSemaphore retida;
    QTimer vigiaRetida;
    // Empty unless durante threw.
    QString erroRetida;
    // Constructed before SetUp runs, so its port is already known when PARAMETROS is filled.
    ServidorTeste servidor;
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    CityHallExchange troca;
    std::unique_ptr<TEnvioDeclaracao> envio;
};


} // namespace envioteste
