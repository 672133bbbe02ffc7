// The documents' database fixture, built into this program too.
#include "../documents/esquema.cpp"
#include "bancoimportacao.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/textcodec.h"
#include <QFile>

namespace importteste {

void BancoImportacao::SetUp() {
    esquema::BancoTeste::SetUp();
    home = std::make_unique<testdb::TempHome>();
    RegistraDicionarioRotinas(&esquema::Dicionario());
    LogTamanhoRegistrado = false;
}

void BancoImportacao::TearDown() {
    home.reset();
    esquema::BancoTeste::TearDown();
}

TResultadoImportacao BancoImportacao::importa(QStringList &linhas, TLayoutImportacao layout, QChar delim,
                                              const TRegistroImportacao *registro) {
    TImportacao run(c(), linhas, layout, delim);
    if (registro) run.SetRegistro(registro);
    return run.Executa();
}

QString BancoImportacao::logErros() const {
    QFile f(ArquivoLogErros());
    return f.open(QIODevice::ReadOnly) ? fromWin1252(f.readAll()) : QString();
}

QStringList BancoImportacao::perguntas() const {
    QStringList r;
    for (const auto &s : p->shown)
        if (s.kind == "question") r << s.text;
    return r;
}

} // namespace importteste
