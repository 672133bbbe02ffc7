#pragma once
#include <QDialog>
#include <QVBoxLayout>

class QFrame;
class QPushButton;
class QToolButton;

// The ancestor of the program's windows: remembers its placement in
// CONFIGTELA.INI (section = class name), closes on Esc and shows its
// internal name on Alt+F12. Descendants add their widgets to Corpo().
class TfrmTemplateGeral : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTemplateGeral(QWidget *parent = nullptr);
    ~TfrmTemplateGeral() override;

    QPushButton *BtnEsc;
    QFrame *GPanelBarraSuperior;
    QWidget *GPanelBotoesSistema;
    QToolButton *btnGeralMinimizar, *btnGeralMaximizar, *btnGeralFechar;

    // The layout below the (hidden) top bar.
    QVBoxLayout *Corpo() const { return m_corpo; }

    // Placement kept in CONFIGTELA.INI.
    void RestauraPosicao();
    void SalvaPosicao();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QVBoxLayout *m_corpo;
    bool m_restaurada = false;
    QPoint m_arrasto;
};
