/*
 * Keeps a detail grid's rows in one list. Each row carries its values, the index of the detail
 * object it was loaded from and its pending action. Views see only the visible rows, and visible
 * row numbers are mapped to list positions by scanning the list. Carrega fills the list from a
 * master's detail list, and Adiciona, Altera and DetalheExcluirTela record the user's work and run
 * the window hooks. Envia replays the pending actions onto the data-access object. Any change to
 * the row set goes through the model's reset or insert notifications, so attached views stay in
 * step.
 */
#include "detalhe.h"
#include "foundation/records/dadosobj.h"
#include "foundation/support/excecao.h"

TDetalheDataset::TDetalheDataset(const QString &tabela, const QStringList &colunas, QObject *parent)
    : QAbstractTableModel(parent), m_tabela(tabela.toUpper()), m_colunas(colunas), m_titulos(colunas) {}

// The number of visible rows changes, so attached views must be reset rather than told of single
// rows.
void TDetalheDataset::DetalheFiltroExcluido(bool on) {
    beginResetModel();
    m_filtro = on;
    endResetModel();
}

// With the filter off every row is visible. With it on, only rows marked ta_Excluindo are hidden.
bool TDetalheDataset::visivel(const TLinha &l) const { return !m_filtro || l.DBSTATUS != ta_Excluindo; }

// Linear scan that counts visible rows until it reaches the requested one. With rows [loaded,
// removed, typed] and the filter on, visible 0 maps to 0, visible 1 maps to 2 and visible 2 maps
// to -1. Callers treat -1 as "no such row".
int TDetalheDataset::real(int visivel) const {
    int v = -1;
    for (int i = 0; i < m_linhas.size(); ++i)
        if (this->visivel(m_linhas[i]) && ++v == visivel) return i;
    return -1;
}

int TDetalheDataset::Visiveis() const {
    int n = 0;
    for (const TLinha &l : m_linhas) n += visivel(l);
    return n;
}

QList<const TDetalheDataset::TLinha *> TDetalheDataset::LinhasVisiveis() const {
    QList<const TLinha *> r;
    for (const TLinha &l : m_linhas)
        if (visivel(l)) r << &l;
    return r;
}

// The hooks may change the values and even DBINDEX. Only a row still without an object index is
// forced to ta_Inserindo.
int TDetalheDataset::Adiciona(const QVariantMap &valores) {
    TLinha l;
    l.Valores = valores;
    l.DBINDEX = -1;
    if (AfterInsertAdd) AfterInsertAdd(l);
    if (BeforePostAdd) BeforePostAdd(l);
    if (l.DBINDEX == -1) l.DBSTATUS = ta_Inserindo;
    // The count is taken before the append. Because the row goes to the end of the list, this
    // count is its visible number when it ends up visible.
    const int v = Visiveis();
    beginInsertRows(QModelIndex(), v, v);
    m_linhas.append(l);
    endInsertRows();
    return v;
}

// Rows out of range are ignored. Only rows loaded from a detail object become ta_Alterando. A
// typed row stays ta_Inserindo, so it is still sent as an addition.
void TDetalheDataset::Altera(int linha, const QString &coluna, const QVariant &valor) {
    const int r = real(linha);
    if (r < 0) return;
    TLinha &l = m_linhas[r];
    l.Valores.insert(coluna, valor);
    if (l.DBINDEX >= 0) l.DBSTATUS = ta_Alterando;   // after edit
    if (AfterEditAdd) AfterEditAdd(l);
    if (BeforePostAdd) BeforePostAdd(l);
    // A value for a key outside the model's columns is still stored, but no view is notified of
    // it.
    const int c = int(m_colunas.indexOf(coluna));
    if (c >= 0) emit dataChanged(index(linha, c), index(linha, c));
}

// A typed row has no detail object to delete, so it is dropped outright. A loaded row is only
// marked, so that Envia can send its removal.
void TDetalheDataset::DetalheExcluirTela(int linha) {
    const int r = real(linha);
    if (r < 0) return;
    beginResetModel();
    if (m_linhas[r].DBINDEX == -1) m_linhas.removeAt(r);
    else m_linhas[r].DBSTATUS = ta_Excluindo;
    endResetModel();
}

QVariant TDetalheDataset::Valor(int linha, const QString &coluna) const {
    const int r = real(linha);
    return r < 0 ? QVariant() : m_linhas[r].Valores.value(coluna);
}

void TDetalheDataset::Limpa() {
    beginResetModel();
    m_linhas.clear();
    endResetModel();
}

// A null list leaves the model empty. Only the model's columns are copied. DBINDEX is the object's
// position in the list, and grade carries it to Envia so that the change or removal reaches that
// object.
void TDetalheDataset::Carrega(const TDadosList *lista) {
    beginResetModel();
    m_linhas.clear();
    if (lista)
        for (int i = 0; i < lista->Count(); ++i) {
            const TDadosObj *o = lista->GetObject(i);
            TLinha l;
            for (const QString &c : m_colunas) l.Valores.insert(c, o->GetValueCampo(c));
            l.DBINDEX = i;
            // A row the record itself marks as removed stays out of sight.
            l.DBSTATUS = o->Status() == ta_Excluindo ? ta_Excluindo : ta_Consultando;
            m_linhas.append(l);
        }
    endResetModel();
}

// The values come in column order, followed by one trailing DBINDEX entry. Envia's poe loop stops
// before that entry, so it can never overwrite the index.
TLinhaGrade TDetalheDataset::grade(const TLinha &l) const {
    TLinhaGrade g;
    g.reserve(m_colunas.size() + 1);
    for (const QString &c : m_colunas) g.append({c, l.Valores.value(c), false, false});
    g.append({QStringLiteral("DBINDEX"), l.DBINDEX, false, false});
    return g;
}

// The rows stay as typed: a save that fails sends them again once corrected,
// and one that succeeds shows the record again from its detail objects.
void TDetalheDataset::Envia(TTemplateBD &bd, int indiceMestre, const QString &tabelaMestre) const {
    TDadosObj *mestre = bd.FLista.GetObject(indiceMestre);
    TDadosList *lista = mestre->Detalhe(m_tabela);
    // A master without a list for this table gets an empty one, so the changes and removals below
    // always have a list to work on.
    if (!lista) lista = &mestre->AdicionaListaDetalhe(m_tabela);
    // A new row takes the next sequence and the master's key columns its
    // table has (found once for all rows) in the grid's columns of those names.
    const TTabelas *tm = bd.Dicionario().Tabela(tabelaMestre);
    QStringList chaves;
    // A master table missing from the dictionary gives no key columns, and new rows are then sent
    // without master keys.
    if (tm)
        for (const TCamposPK &pk : tm->CamposPK)
            if (bd.Dicionario().GetExistsCampo(m_tabela, pk.NomeCampo)) chaves << pk.NomeCampo;
    // Rows still ta_Consultando are skipped. Every other row is sent once, in list order,
    // including hidden removed rows.
    for (const TLinha &l : m_linhas) {
        switch (l.DBSTATUS) {
        case ta_Inserindo: {
            TLinhaGrade g = grade(l);
            const auto poe = [&](const QString &coluna, const QVariant &v) {
                for (qsizetype i = 0; i < m_colunas.size(); ++i)
                    if (g[i].Nome == coluna) g[i].Valor = v;
            };
            // Each new row asks for its own sequence value, so two typed rows get two values.
            if (!CampoAutoInc.isEmpty()) poe(CampoAutoInc, bd.GetAutoIncDetalhe(PosicaoDetalhe));
            for (const QString &k : chaves) poe(k, mestre->GetValueCampo(k));
            bd.AdicionaObjetoDetalhe(m_tabela, indiceMestre, g);
            break;
        }
        case ta_Alterando: bd.AlteraObjetoDetalhe(m_tabela, *lista, grade(l)); break;
        case ta_Excluindo: bd.ExcluiObjetoDetalhe(m_tabela, *lista, grade(l)); break;
        default: break;
        }
    }
}

// A flat table: a valid parent has no children.
int TDetalheDataset::rowCount(const QModelIndex &p) const { return p.isValid() ? 0 : Visiveis(); }
int TDetalheDataset::columnCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_colunas.size()); }

QVariant TDetalheDataset::data(const QModelIndex &i, int role) const {
    // Only the display and edit roles carry values. Other roles, such as decoration, get nothing.
    if (!i.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return Valor(i.row(), m_colunas.value(i.column()));
}

bool TDetalheDataset::setData(const QModelIndex &i, const QVariant &v, int role) {
    // The edit goes through Altera, so the row's status and the window hooks follow exactly as for
    // programmatic edits.
    if (!i.isValid() || role != Qt::EditRole || m_somenteLeitura) return false;
    Altera(i.row(), m_colunas.value(i.column()), v);
    return true;
}

Qt::ItemFlags TDetalheDataset::flags(const QModelIndex &i) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(i);
    if (!m_somenteLeitura) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDetalheDataset::headerData(int s, Qt::Orientation o, int role) const {
    // The titles default to the column names given to the constructor. A section past the end of
    // the titles gets an empty title.
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return m_titulos.value(s);
    return QAbstractTableModel::headerData(s, o, role);
}
