#pragma once
#include "foundation/db/conexao.h"
#include <QObject>
#include <QString>

class QMenu;
class QToolBar;

// The report data module, created by the main block right after TdmBoleto;
// the splash closes once it exists. The reports fill it (designer settings,
// report dictionary, report tables).
class TdmGeraRel : public QObject {
    Q_OBJECT
public:
    explicit TdmGeraRel(QObject *parent = nullptr);
    ~TdmGeraRel() override;

    // The report designer's settings beside the program.
    QString ArquivoConfigGR;
    // Its own connection, a clone of the main one.
    TConexao sdbRelatorio{QStringLiteral("sdbRelatorio")};

    // Menus and buttons of the stored reports (built in reports_ui).
    // separador 1 puts a separator under the item first; an empty class name
    // takes every report. acoes owns the actions created.
    void CriaMenu(int pastaPai, QMenu *item, const QString &classeJanela, QObject *acoes, int separador,
                  QMenu *menuPrincipal = nullptr);
    void CriaPrintViewRelatorios(QMenu *item, const QString &classeJanela, int imagem);
    void CriaBarraRel(QToolBar *barra, QObject *acoes, const QString &classeJanela);
    void InsereManutencaoPastas(QMenu *item, int imagem);
};

extern TdmGeraRel *dmGeraRel;
