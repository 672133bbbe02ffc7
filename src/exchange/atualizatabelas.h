#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include "foundation/support/tarefa.h"
#include <atomic>
#include <functional>
#include <memory>

class CityHallExchange;
class TConexao;
class TDicionarioClass;
struct NoXml;

// One row of the rename map the server-table refresh consults: a server
// table takes its local name, a server column its local column name.
struct TEstruturaZUP_VARDO {
    QString TabelaServidor, TabelaLocal, CampoServidor, CampoLocal;
};
using TMapaRenomeacao = QList<TEstruturaZUP_VARDO>;

// The rows the main window registers after login.
TMapaRenomeacao RenomeacoesPrincipal();
// Blank column: a table-level test; otherwise table and column. Exact case.
bool VerificaTrocaTBLeCamposZUP_QAM(const TMapaRenomeacao &mapa, const QString &coluna, const QString &tabela);
// The first row satisfying the same test; r unchanged when none does.
void BuscaCamposNovos(const TMapaRenomeacao &mapa, const QString &coluna, const QString &tabela,
                      TEstruturaZUP_VARDO &r);

// The refresh of the reference tables from the city hall's server
// ("ATUALIZACAO_DADOS"). Only the tables and parameter columns of the
// reference lists are written (CONFIGBD.INI [ATUALIZACAO] TABELAS= and
// PARAMETROS=, comma-separated, override the defaults); every identifier is
// checked against the data dictionary and the database, and every value is
// bound. Each table is emptied and refilled in one transaction: a failing or
// incomplete row rolls the table back to what it held, and the final message
// names it as refused.
class TAtualizaTabelas {
public:
    TAtualizaTabelas(CityHallExchange &troca, TConexao *db, const TMapaRenomeacao &mapa,
                     const TDicionarioClass *dic = nullptr);
    ~TAtualizaTabelas();

    static QStringList TabelasPadrao();
    static QStringList ColunasParametrosPadrao();
    QStringList TabelasPermitidas, ColunasParametros;

    std::function<void(const QString &linha)> Log;              // the progress memo
    std::function<void(int posicao, int maximo)> Progresso;     // the gauge

    // The whole refresh with its messages; true when the reply was written.
    bool BuscaDadosPrefeitura();
    // Ends a running exchange (from the window's Cancelar): nothing is written.
    void Cancela();
    // Writes the rows under the node (and its descendants) into the local tables.
    void RestauraXML(const NoXml *no, QString &ultimaTabela);
    // Ends the table being written (commits it or, after a failure, rolls it back).
    void FinalizaTabela();

    // Of the last refresh: written; refused (rows failed, earlier contents
    // kept); not taken (outside the lists or unknown here).
    QStringList Atualizadas, Recusadas, Ignoradas;

private:
    struct Tabela;
    void iniciaTabela(const QString &tabela, const QString &servidor);
    void gravaRow(const NoXml *row);
    void loga(const QString &m);
    void logaErro(const QString &m);

    CityHallExchange &m_troca;
    TConexao *m_db;
    const TMapaRenomeacao &m_mapa;
    const TDicionarioClass &m_dic;
    std::unique_ptr<Tabela> m_atual;
    QSet<QString> m_tabelasBanco;   // the database's tables, upper-cased
    int m_posicao = 0, m_maximo = 0;
    std::unique_ptr<TCancelamento> m_cancelamento;   // the run's, made as it starts
};
