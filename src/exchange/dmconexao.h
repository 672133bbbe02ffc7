#pragma once
#include "atualizatabelas.h"
#include "cityhallexchange.h"
#include "foundation/dmtemplateconexao.h"
#include <QList>
#include <QStringList>


// The program's connection module: the start-up of TdmTemplateConexao plus
// what the city-hall exchange needs (its transmission connection, the lines
// of the last server reply). The exchange adds its members here.
class TdmConexao : public TdmTemplateConexao {
    Q_OBJECT
public:
    explicit TdmConexao(const QStringList &args, QObject *parent = nullptr);
    ~TdmConexao() override;

    bool DataModuleCreate() override;

    TConexao sdbBoleto{QStringLiteral("sdbBoleto")};   // transmission connection
    // The city-hall exchange: its client, its outcome fields and operations.
    CityHallExchange Troca{&sdbConexao, &sdbBoleto};
    QStringList &FRetornoServidor = Troca.FRetornoServidor;   // lines of the last server reply
    QString HelpFile;                                 // kept; Linux has no viewer for it

    // PARAMETROS' port and address for the exchange's client.
    void configuraparaenvio() { Troca.configuraparaenvio(); }
    // Appends one row to the rename map (the main window registers its rows).
    void Adiciona_Estruturas_Comparar(const QString &tabelaServidor, const QString &tabelaLocal,
                                      const QString &campoServidor, const QString &campoLocal);
    QList<TEstruturaZUP_VARDO> EstruturasComparar;
};

// The module of the running program (null before main creates it).
extern TdmConexao *dmConexao;
