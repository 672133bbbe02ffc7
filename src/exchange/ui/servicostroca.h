#pragma once
#include "exchange/atualizatabelas.h"
#include "foundation/ui/templategeralwindow.h"

class CityHallExchange;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TConexao;

// The refresh of the reference tables from the city hall's server.
class TfrmBuscadadosPref : public TfrmTemplateGeral {
    Q_OBJECT
public:
    // Null arguments: the program's exchange, main connection and rename map.
    explicit TfrmBuscadadosPref(QWidget *parent = nullptr, CityHallExchange *troca = nullptr, TConexao *db = nullptr,
                                const TMapaRenomeacao *mapa = nullptr);

    QPushButton *btnAtualizar, *btnFechar, *btnCancelar;
    QPlainTextEdit *mmAtualizacao;
    QProgressBar *pbAtualizacao;

    // Clears the log and runs the refresh.
    void btnAtualizarClick();
    // Ends the running exchange.
    void btnCancelarClick();

protected:
    // Not closed while the refresh runs (the exchange keeps the window
    // painting); a close asked meanwhile cancels the exchange.
    void closeEvent(QCloseEvent *e) override;

private:
    TAtualizaTabelas *m_atualizacao = nullptr;   // the running refresh
    CityHallExchange *m_troca;
    TConexao *m_db;
    const TMapaRenomeacao *m_mapa;
};
