#pragma once
#include "foundation/support/globais.h"
#include "foundation/records/templatebd.h"
#include <QAbstractTableModel>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class TDadosList;

// The in-memory table behind a detail grid: each row remembers which detail
// object of the shown record it came from (DBINDEX, -1 for a typed row) and
// what the user did to it (DBSTATUS). Removed rows stay, hidden, until the
// record is sent. The model shows the visible rows and edits them.
class TDetalheDataset : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TLinha {
        QVariantMap Valores;
        int DBINDEX = -1;
        TTipoAcao DBSTATUS = ta_Inserindo;
    };

    // tabela: the detail table (upper case); colunas: the columns kept.
    TDetalheDataset(const QString &tabela, const QStringList &colunas, QObject *parent = nullptr);

    QString Tabela() const { return m_tabela; }
    const QStringList &Colunas() const { return m_colunas; }
    void SetTitulos(const QStringList &t) { m_titulos = t; }
    // The column holding the detail's generated key (empty for none) and the
    // master key columns copied into a new row when it is sent.
    QString CampoAutoInc;
    int PosicaoDetalhe = 0;   // position of the table in the data-access object's details

    // DetalheFiltroExcluido: hide the removed rows (on) or show them.
    void DetalheFiltroExcluido(bool on);
    bool Filtrado() const { return m_filtro; }

    // Rows as the user works (visible row numbers).
    int Adiciona(const QVariantMap &valores);           // after insert + before post
    void Altera(int linha, const QString &coluna, const QVariant &valor);   // after edit + post
    void DetalheExcluirTela(int linha);
    QVariant Valor(int linha, const QString &coluna) const;
    int Visiveis() const;

    // The rows the grid shows, in order.
    QList<const TLinha *> LinhasVisiveis() const;
    // All rows, removed ones included.
    const QList<TLinha> &Linhas() const { return m_linhas; }

    // Show a record: the rows of the master's detail list, all "ta_Consultando".
    void Carrega(const TDadosList *lista);
    // Send: each changed row becomes an addition, change or removal on the
    // detail objects of master record indiceMestre.
    void Envia(TTemplateBD &bd, int indiceMestre, const QString &tabelaMestre) const;
    void Limpa();

    // Hooks of the windows (DetalheAfterInsertAdd, DetalheAfterEditAdd, DetalheBeforePostAdd).
    std::function<void(TLinha &)> AfterInsertAdd, AfterEditAdd, BeforePostAdd;

    // Model.
    int rowCount(const QModelIndex &p = QModelIndex()) const override;
    int columnCount(const QModelIndex &p = QModelIndex()) const override;
    QVariant data(const QModelIndex &i, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &i, const QVariant &v, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &i) const override;
    QVariant headerData(int s, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    void SetSomenteLeitura(bool on) { m_somenteLeitura = on; }

private:
    bool visivel(const TLinha &l) const;
    int real(int visivel) const;
    TLinhaGrade grade(const TLinha &l) const;

    QString m_tabela;
    QStringList m_colunas, m_titulos;
    QList<TLinha> m_linhas;
    bool m_filtro = true;
    bool m_somenteLeitura = false;
};
