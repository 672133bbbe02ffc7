#pragma once
#include "../documents/esquema.h"
#include "import/importacao.h"
#include <QStringList>

// The import's database fixture: the documents' schema on every engine, each
// test with empty tables, the dictionary that cuts texts to their columns and
// a program folder of its own (LOG/LOGERROS.TXT).
namespace importteste {

class BancoImportacao : public esquema::BancoTeste {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs an import over the lines (joined into a file of that delimiter's
    // layout) with the registry given, or the program's.
    TResultadoImportacao importa(QStringList &linhas, TLayoutImportacao layout, QChar delim = QLatin1Char('#'),
                                 const TRegistroImportacao *registro = nullptr);
    // The contents of LOG/LOGERROS.TXT (empty when missing).
    QString logErros() const;
    QStringList perguntas() const;   // the texts of the questions asked
    std::unique_ptr<testdb::TempHome> home;
};

} // namespace importteste
