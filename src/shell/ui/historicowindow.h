#pragma once
#include "shell/historicogeral.h"
#include <QWidget>

class QLabel;
class QSpinBox;
class QTableWidget;
class TTemplateBD;

// The change history of a register window's table or record shown
// ("Histórico"). Lives while the window that opened it does.
class TfrmHistoricoPrincipal : public QWidget {
    Q_OBJECT
public:
    TfrmHistoricoPrincipal(TTemplateBD *bd, QWidget *dono);

    QSpinBox *spQtd;
    QTableWidget *wwDBGrid3, *gridAlt;
    QLabel *lbSemGravacao;   // this program records no history of its own

    void SetIndiceRegistro(int i) { m_hist.IndiceRegistro = i; }
    void buscardadosHistorico();
    const QList<THistoricoAlteracao> &Alteracoes() const { return m_lista; }

    // Opens the viewer for a register window as a child of the main window.
    static TfrmHistoricoPrincipal *Abre(TTemplateBD *bd, int indice, QWidget *dono);

private:
    void cdsHis1AfterScroll();

    THistoricoGeral m_hist;
    QList<THistoricoAlteracao> m_lista;
};
