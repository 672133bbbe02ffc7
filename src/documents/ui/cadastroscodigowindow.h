#pragma once
#include "documents/cadastroscodigocontrole.h"
#include <QMap>
#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;

// A code register's window (cities, states, service-list items, service
// fiscal codes, tax situations, bank accounts, accountant) over its screen logic.
class TfrmCadastroCodigo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCadastroCodigo(const TDefRegistroCodigo &def, QWidget *parent = nullptr);
    ~TfrmCadastroCodigo() override;

    TCadastroCodigoControle &Controle() { return *m_controle; }
    QLineEdit *Chave() const { return m_chave; }
    QLineEdit *Campo(const QString &coluna) const { return m_campos.value(coluna); }
    QAction *acNovo, *acGravar, *acExcluir;

    void TelaParaControle();
    void ControleParaTela();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void executa(const std::function<void()> &f);
    std::unique_ptr<TTemplateBD> m_bd;
    std::unique_ptr<TCadastroCodigoControle> m_controle;
    QLineEdit *m_chave = nullptr;
    QMap<QString, QLineEdit *> m_campos;
    bool m_sincronizando = false;
};
