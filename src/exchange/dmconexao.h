#pragma once
#include "cityhallexchange.h"
#include "foundation/dmtemplateconexao.h"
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
};

// The module of the running program (null before main creates it).
extern TdmConexao *dmConexao;
