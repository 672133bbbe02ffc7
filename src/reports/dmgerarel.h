#pragma once
#include "foundation/db/conexao.h"
#include "foundation/support/globais.h"
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QMenu;
class QToolBar;
class QWidget;

// The report data module, created by the main block right after TdmBoleto;
// the splash closes once it exists. The reports fill it (designer settings,
// report dictionary, report tables).
class TdmGeraRel : public QObject {
    Q_OBJECT
public:
    explicit TdmGeraRel(QObject *parent = nullptr);
    ~TdmGeraRel() override;

    // What a window hands to the reports run from it, read when one runs:
    // the record it shows (nothing: "$" criteria ask the user).
    using TFonteParametros = std::function<std::optional<QList<TParametros>>()>;

    // The report designer's settings beside the program.
    QString ArquivoConfigGR;
    // Its own connection, a clone of the main one.
    TConexao sdbRelatorio{QStringLiteral("sdbRelatorio")};

    // Menus and buttons of the stored reports (built in reports_ui).
    // separador 1 puts a separator under the item first; an empty class name
    // takes every report. acoes owns the actions created.
    void CriaMenu(int pastaPai, QMenu *item, const QString &classeJanela, QObject *acoes, int separador,
                  QMenu *menuPrincipal = nullptr, const TFonteParametros &registro = {});
    // Replaces the stored reports a CriaMenu put under the item by what the
    // tables hold now (CriaMenu's menus do it each time they open); false
    // when they hold what is shown, or could not be read (said).
    bool ReconstroiMenu(QMenu *item, const QString &classeJanela, QObject *acoes, const TFonteParametros &registro = {});
    // The main window's "Relatórios" menu: the stored reports, rebuilt
    // whenever they change here or are found changed when it opens
    // (aposMontar runs after each rebuild), and the explorer's entry.
    void InstalaMenuPrincipal(QMenu *item, QObject *acoes, std::function<void()> aposMontar);
    void CriaPrintViewRelatorios(QMenu *item, const QString &classeJanela, int imagem,
                                 const TFonteParametros &registro = {});
    // A window's report buttons, one per report linked to it; they follow
    // what is stored (read again when the window is activated or a button's
    // menu opens).
    void CriaBarraRel(QToolBar *barra, QObject *acoes, const QString &classeJanela, const TFonteParametros &registro = {});
    // Brings the buttons CriaBarraRel put in the bar to what the tables hold
    // now; false when unchanged or unreadable (said only when avisa).
    bool ReconstroiBarra(QToolBar *barra, bool avisa = true);
    void InsereManutencaoPastas(QMenu *item, int imagem);
    void InserePermissaoRelatorios(QMenu *item, const QString &nomeJanela, int imagem);
    // The dialog listing the reports linked to a window (every report for "").
    void GeradorPrintPreview(const QString &nomeJanela, QWidget *pai = nullptr, const TFonteParametros &registro = {});

    // Runs a stored report: tipo -1 preview (imprimir false) or print,
    // 0..5 export (Html, PDF, JPG, Excel, Word, TXT); email sends it.
    struct TPedidoRelatorio {
        int Pasta = 0;
        int Item = 0;
        QString Nome;
        QString Janela;
        int Tipo = -1;
        bool Imprimir = false;
        bool Email = false;
        // The record of the window it is run from feeds the "$" criteria.
        bool UsaParametros = false;
        QList<TParametros> Parametros = {};
    };
    std::function<void(const TPedidoRelatorio &)> ExecutaRelatorio;
};

extern TdmGeraRel *dmGeraRel;
