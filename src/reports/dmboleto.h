#pragma once
#include "armazemrel.h"
#include "consultarel.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TConexao;
class TdmBoleto;

// A dataset field: its name and the label users read.
struct TCampoDataSet {
    QString Nome;
    QString Rotulo;
};

// The rows behind one of the slip's data views. Abre fills them the first
// time the dataset is opened.
struct TDataSetBoleto {
    QList<TCampoDataSet> Campos;
    QList<TLinhaRel> Linhas;
    bool Ativo = false;
    std::function<QList<TLinhaRel>()> Abre;

    void Open();
    // By name, without regard to case; nullptr when the dataset has none.
    const TCampoDataSet *Campo(const QString &nome) const;
};

// A field of a report data view as the designer lists it.
struct TCampoPipeline {
    QString NomeCampo;
    QString Alias;
};

// One data view of the slip's report: the name the layout knows it by,
// the fields the designer lists, and the dataset behind it.
struct TPipelineBoleto {
    QString NomeUsuario;
    TDataSetBoleto *DataSet = nullptr;
    QList<TCampoPipeline> Campos;   // empty: every field of the dataset

    // The view for the report layer: every dataset field (and whatever
    // else the rows carry) and the dataset's rows.
    TVisaoDados Visao() const;
};

// Opens each view's dataset when closed and gives each field of the view
// the display label of the dataset field of the same name as its alias and
// that field's name. A view without fields takes the dataset's; a field the
// dataset lacks stays as it is.
void CarregaDBPipeLinecomDisplayField(const QList<TPipelineBoleto *> &pipelines);

// A row of RELBOLETO.
struct TModeloBoleto {
    int Codigo = 0;
    QString Descricao;
    QByteArray Template;
};

// What the slip module asks of the windows: the widgets give the real
// dialogs, tests their stand-ins.
struct TDialogosBoleto {
    // The code of the template picked among these; 0: none.
    std::function<int(const QList<TModeloBoleto> &modelos)> EscolheModelo;
    // Shows the designer modally on the module's current template.
    std::function<void(TdmBoleto &dm)> MostraDesigner;
    // The file chosen with that filter; empty: cancelled.
    std::function<QString(const QString &filtro)> EscolheArquivo;
};

// The payment-slip data module, created by the main block after a
// successful start: the slip templates of RELBOLETO, the slip's two data
// views and the template designer's and loader's steps.
class TdmBoleto : public QObject {
    Q_OBJECT
public:
    explicit TdmBoleto(QObject *parent = nullptr);
    ~TdmBoleto() override;

    static inline const QString CaptionDesign = QStringLiteral("Personalização de boleto");
    static inline const QString DescricaoPadrao = QStringLiteral("Boleto padrão");
    static inline const QString FiltroArquivo = QStringLiteral("*.rtm");
    static inline const QString NomeVisaoBoleto = QStringLiteral("DBGeraBoleto");
    static inline const QString NomeVisaoEmpresa = QStringLiteral("DBEmpresa");

    // The slip row and the city hall's EMPRESA row, and their views.
    TDataSetBoleto cdsGeraBoleto, qryEmpresa;
    TPipelineBoleto DBGeraBoleto, DBEmpresa;
    // The slip row the views show (none: the designer's blank one).
    void DefineBoleto(const TLinhaRel &boleto);

    // RELBOLETO through the module's connection (nullptr: the main one).
    TConexao *Conexao = nullptr;
    // Codes and names, by code; the templates are not read.
    QList<TModeloBoleto> Modelos() const;
    // ERelatorio when there is no row of that code.
    TModeloBoleto LeModelo(int codigo) const;
    // Code 0: the row of that name, or a new row with the next code; else
    // the row of that code, renamed. Returns the row's code.
    int GravaModelo(const QString &descricao, const QByteArray &modelo, int codigo = 0);
    void ExcluiModelo(int codigo);

    // The template being designed: its row (0: not stored yet), its name and
    // its definition (empty: a new one).
    int CodigoModelo = 0;
    QString NomeModelo;
    QByteArray Modelo;
    // A definition the report layer can read (the stored one, or a new one).
    QByteArray ModeloLegivel() const;

    // Ctrl+Alt+R: one template is opened in the designer, none starts a new
    // empty one (no designer), more are picked from first.
    void CriaDesignBoleto(const TDialogosBoleto &dialogos);
    // Ctrl+Alt+L: a definition file stored as "Boleto padrão"; false when
    // cancelled or refused (with its message).
    bool LoadRelatorio(const TDialogosBoleto &dialogos);

    // The slip through the stored template the report layer can read ("Boleto
    // padrão" first, else the lowest code); nullptr when there is none.
    std::unique_ptr<TRelatorio> RelatorioBoleto(const TLinhaRel &boleto);
    // Kept as an entry point; the window prints by itself.
    void ImprimirBoleto(const TLinhaRel &) {}

    // The designer's storage for the current template.
    std::unique_ptr<TArmazemRelatorio> Armazem();

private:
    void carregaModelo(const TModeloBoleto &m);
};

extern TdmBoleto *dmBoleto;

// The definition read from a file's bytes, as stored (UTF-8 XML of the
// report layer); ERelatorio with the reason when they are not one.
QByteArray LeDefinicaoBoleto(const QByteArray &dados);
