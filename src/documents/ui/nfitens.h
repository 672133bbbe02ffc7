#pragma once
#include "documents/nfitensregras.h"
#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TMoedaNula;

// "NF item": one item of an issued or received note. The caller fills the
// exchange fields, shows the dialog modally and reads them back on OK.
class TfrmNFItens : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNFItens(QWidget *parent = nullptr);

    // In.
    QString Modo = QStringLiteral("ta_Inserindo");   // or "ta_Alterando"
    QString Contribuinte;
    QString OutraParte;
    QChar TipoNota = 'E';
    // In (change) / out.
    TItemNF Item;

    // The proposed code of a new item goes into the code box before showing.
    void setCodigoProposto(const QString &codigo);

    // The service-list search: the search dialog on CNAE.
    static std::function<std::optional<TItemLista>(QWidget *)> ProcuraItemLista;

    // Fills the CST list and the boxes from the exchange fields (exec does it).
    void Prepara();
    int exec() override;

    QLineEdit *edCodigo;
    QPlainTextEdit *mmDescricao;
    QComboBox *cbCST;
    TMoedaNula *ceVlrTotal;
    TMoedaNula *ceAliquota;
    TMoedaNula *ceVlrISS;
    QLineEdit *ceCNAE;
    QToolButton *btCNAE;
    QLineEdit *edDescCNAE;
    QPushButton *btOk;
    QPushButton *btCancel;

    void Seta_valores_Edicao(const QString &modo);
    void ceCNAEExit();
    void ceCNAEButtonClick();
    void calculaISS();
    void btOkClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void done(int r) override;

private:
    void preencheCST();
    void mostraItemLista(const TItemLista &i);
};
