#pragma once
#include "foundation/ui/templategeralwindow.h"
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The import of delimited text files: the file's lines in an editor, its
// layout and delimiter, and "Importar", which runs the import engine over
// the editor's lines with a wait window, then shows the summary and the log.
class TfrmImportacaoDados : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmImportacaoDados(QWidget *parent = nullptr);

    QLineEdit *edtcaminhoArq;
    QPushButton *btnAbrirArquivo;
    QPlainTextEdit *memoArqTxt;
    QComboBox *cbDelimitador;
    QComboBox *cbVersao;
    QPushButton *btnImportar;
    QPushButton *btnFechar;

    // The file dialog ("OpenDialog"); tests may replace it.
    std::function<QString()> EscolheArquivo;

    void btnAbrirArquivoClick();
    // Loads the file into the editor; a file that can not be read leaves the
    // editor as it was and says why. "Importar" is offered while the path box
    // names the file loaded.
    bool CarregaArquivo(const QString &caminho);
    // Deletes LOG/LOGERROS.TXT, runs the import over the editor's lines, writes
    // back the lines the validation changed, shows the log when due and clears
    // LogTamanhoRegistrado at the end.
    void btnImportarClick();
    bool Importando() const { return m_importando; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void habilitaImportar();
    bool m_importando = false;
    QString m_carregado;   // the path of the file the editor holds
};

void RegistraJanelasImportacao();
