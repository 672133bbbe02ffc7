// The documents' database fixture, built into this program too.
#include "../documents/esquema.cpp"
#include "bancoimportacao.h"
#include "foundation/records/dadosobj.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/textcodec.h"
#include <QFile>

namespace importteste {

// The order matters. The base fixture comes first, then a private home so LOG/LOGERROS.TXT goes to
// a folder for this test, and then the dictionary, registered for the routines and set as the
// default.
void BancoImportacao::SetUp() {
    esquema::BancoTeste::SetUp();
    home = std::make_unique<testdb::TempHome>();
    RegistraDicionarioRotinas(&esquema::Dicionario());
    // As the connection sets it: the writes find their tables' columns there.
    SetDicionarioPadrao(&esquema::Dicionario());
    LogTamanhoRegistrado = false;
}

// Undoes SetUp in reverse order, clearing the default dictionary before the home and the base
// fixture go.
void BancoImportacao::TearDown() {
    SetDicionarioPadrao(nullptr);
    home.reset();
    esquema::BancoTeste::TearDown();
}

TResultadoImportacao BancoImportacao::importa(QStringList &linhas, TLayoutImportacao layout, QChar delim,
                                              const TRegistroImportacao *registro) {
    // The import runs on the fixture's connection. A registry is set only when one is given;
    // otherwise the run keeps its own.
    TImportacao run(c(), linhas, layout, delim);
    if (registro) run.SetRegistro(registro);
    return run.Executa();
}

QString BancoImportacao::logErros() const {
    QFile f(ArquivoLogErros());
    // The log is decoded as Windows-1252, and a missing or unreadable file gives an empty string.
    return f.open(QIODevice::ReadOnly) ? fromWin1252(f.readAll()) : QString();
}

QStringList BancoImportacao::perguntas() const {
    QStringList r;
    for (const auto &s : p->shown)
        if (s.kind == "question") r << s.text;
    return r;
}

void insereCadastros(TConexao &c) {
    // One parameterised insert serves all four parties, each in IBGE city 4106902. A null
    // municipal registration is passed as an invalid QVariant.
    const QString cad = "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE,"
                        " CAD_INSCMUNICIPAL) VALUES (:P1, :P2, :P3, 4106902, 'CURITIBA', :P4)";
    esquema::exec(c, cad, {CONTRIB, "EMC", "ACME SERVICOS", "12345"});
    esquema::exec(c, cad, {TOMADOR, "EMC", "FULANO", QVariant()});
    esquema::exec(c, cad, {PRESTADOR, "EMC", "FORNECEDORA", "777"});
    esquema::exec(c, cad, {DENTRO, "EIM", "DE DENTRO", QVariant()});
    esquema::exec(c, "INSERT INTO SITUACAOTRIB VALUES (1, 'Tributado', 0, 0, 'S', 1)");
    esquema::exec(c, "INSERT INTO SITUACAOTRIB VALUES (2, 'Retido', 0, 0, 'S', 2)");
    esquema::exec(c, "INSERT INTO SITUACAOTRIB VALUES (3, 'Ambos', 0, 0, 'S', 3)");
    esquema::exec(c, "INSERT INTO CNAE VALUES ('101', 'Consultoria', 5)");
    esquema::exec(c, "INSERT INTO CNAE VALUES ('702', 'Limpeza', 2)");
}

QString LinhaNota(const TNotaTeste &n, TLayoutImportacao layout, QChar d) {
    QStringList f;
    if (layout == TLayoutImportacao::V1704) {
        f << (n.emitida ? "E" : "R") << n.declarante << n.serie << n.numero << n.outra << n.emissao << n.total
          << n.servicos << n.iss << n.cfps;
        if (n.emitida) f << n.base << n.baseRF << n.issRF;
        else f << n.baseRF << n.issRF << n.base;
        f << n.produtos << n.complementar;
    } else {
        f << (n.emitida ? "20" : "30") << n.declarante << n.serie << n.numero << n.outra << n.emissao << n.cfps
          << n.iss << n.base << n.issRF << n.baseRF << n.servicos << n.produtos << n.total << n.complementar
          << n.ibge;
    }
    return f.join(d);
}

QString LinhaItem(const TItemTeste &i, TLayoutImportacao layout, QChar d) {
    const bool letras = layout == TLayoutImportacao::V1704;
    QStringList f;
    // The kind is EI/RI or 21/31. Only received items put the issuer after the item code.
    f << (i.emitida ? (letras ? "EI" : "21") : (letras ? "RI" : "31")) << i.declarante << i.serie << i.numero
      << i.codigo;
    if (!i.emitida) f << i.emissor;
    f << i.descricao << i.aliquota << i.iss << i.total << i.atividade << i.cst;
    return f.join(d);
}

} // namespace importteste
