#pragma once
#include "exchange/reciboretencao.h"
#include "foundation/ui/templategeralwindow.h"
#include <functional>
#include <memory>

class CityHallExchange;
class QComboBox;
class QMenu;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class TConexao;
class TframeConsultaContribuinte;

// Withholding receipts of a taxpayer's received notes of one month, numbered
// by the city hall's server.
class TfrmReciboRetencao : public TfrmTemplateGeral {
    Q_OBJECT
public:
    // Null arguments: the program's exchange and main connection.
    explicit TfrmReciboRetencao(QWidget *parent = nullptr, CityHallExchange *troca = nullptr, TConexao *db = nullptr);
    ~TfrmReciboRetencao() override;

    QStackedWidget *Paginas;
    TframeConsultaContribuinte *frameConsultaContribuinte2;
    QComboBox *cbMes;
    QSpinBox *spAno;
    QPushButton *btFechar1, *btProximo;
    QTableWidget *gridSemMovPrest;
    QPushButton *btAnterior, *btReemiteRecibo, *btGeraRecibo, *btImpressao, *btFechar2;
    QMenu *mnOpcoes;

    // The receipts' logic (on the program's exchange unless one was given).
    TReciboRetencao &Controle();

    void BuscaNotas();
    void btGeraReciboClick();
    void btReemiteReciboClick();
    void btImpressaoClick();
    // The report module installs the window's printing and its menu entry.
    static std::function<void(TfrmReciboRetencao &)> Impressao;
    static std::function<void(TfrmReciboRetencao &)> InserePermissaoRelatorios;

protected:
    void showEvent(QShowEvent *e) override;
    // Not closed while receipts are being sent.
    void closeEvent(QCloseEvent *e) override;

private:
    void preencheGrade();
    void leSelecao();
    void abreDetalhe(int linha);
    std::unique_ptr<TReciboRetencao> m_controle;
    bool m_enviando = false;
    CityHallExchange *m_troca;
    TConexao *m_db;
};

// The items of one received note.
class TfrmDetalheReciboRetencao : public TfrmTemplateGeral {
    Q_OBJECT
public:
    TfrmDetalheReciboRetencao(const TLinhaRecibo &nota, TConexao *db, QWidget *parent = nullptr);
    QTableWidget *gridItens;
    QPushButton *btFechar;
};
