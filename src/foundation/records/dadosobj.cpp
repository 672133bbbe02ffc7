#include "dadosobj.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/excecao.h"
#include <QLocale>

static const TDicionarioClass *g_dicionario = nullptr;
const TDicionarioClass *DicionarioPadrao() { return g_dicionario; }
void SetDicionarioPadrao(const TDicionarioClass *dic) {
    g_dicionario = dic;
    SetTiposColunaPadrao(dic);   // the look-ups of the database layer bind by it
}

// ---- TDadosList -----------------------------------------------------------

int TDadosList::Add(TDadosObj *obj) {
    m_itens.append(obj);
    return int(m_itens.size()) - 1;
}

TDadosObj *TDadosList::GetObject(int i) const {
    if (i < 0 || i >= m_itens.size())
        throw Exception(QStringLiteral("Índice de lista fora dos limites (%1)").arg(i));
    return m_itens[i];
}

void TDadosList::Delete(int i) { delete Extract(i); }

TDadosObj *TDadosList::Extract(int i) {
    TDadosObj *o = GetObject(i);
    m_itens.removeAt(i);
    return o;
}

void TDadosList::Substitui(int i, TDadosObj *obj) {
    TDadosObj *velho = GetObject(i);
    m_itens[i] = obj;
    delete velho;
}

void TDadosList::Clear() {
    const QList<TDadosObj *> itens = m_itens;
    m_itens.clear();
    qDeleteAll(itens);
}

// ---- TDadosObj ------------------------------------------------------------

TDadosObj::TDadosObj() { SetFStatus(ta_Done); }

TDadosObj::~TDadosObj() { qDeleteAll(m_detalhes); }

void TDadosObj::SetFStatus(TTipoAcao s) {
    m_status = s;
    DoAlterouStatus(s);
}

void TDadosObj::DoAlterouStatus(TTipoAcao s) {
    if (OnAlterouStatus) OnAlterouStatus(this, s);
}

void TDadosObj::setTabela(const QString &tabela, const TDicionarioClass *dic) {
    if (tabela == m_tabela) return;
    m_tabela = tabela;
    if (!dic) dic = DicionarioPadrao();
    if (!dic) return;
    const TTabelas *t = dic->Tabela(tabela);
    if (!t) return;
    for (const TCampos &c : t->Campos) AdicionaCampos(c.NomeCampo, c.TipoCampo);
}

void TDadosObj::AdicionaCampos(const QString &nome, TTypeCampo tipo) {
    if (TemPropriedade(nome)) return;
    m_extras.append({nome, tipo, QVariant()});
}

static bool ehBase(const QString &nome, const char *base) { return nome.compare(QLatin1String(base), Qt::CaseInsensitive) == 0; }

int TDadosObj::IndiceColuna(const QString &nome) const {
    const auto cols = Colunas();
    for (size_t i = 0; i < cols.size(); ++i)
        if (nome.compare(QLatin1String(cols[i].Nome), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TDadosObj::IndiceColunaExigida(const char *nome) const {
    const int i = IndiceColuna(QLatin1String(nome));
    if (i < 0) throw Exception(QStringLiteral("Coluna %1 fora da tabela de colunas da classe").arg(QLatin1String(nome)));
    return i;
}

bool TDadosObj::TemPropriedade(const QString &nome) const {
    return ehBase(nome, "BD_INTREF") || ehBase(nome, "Seq") || IndiceColuna(nome) >= 0;
}

bool TDadosObj::TipoPropriedade(const QString &nome, TTypeCampo &tipo) const {
    if (ehBase(nome, "BD_INTREF") || ehBase(nome, "Seq")) { tipo = tc_Integer; return true; }
    const int i = IndiceColuna(nome);
    if (i < 0) return false;
    tipo = Colunas()[i].Tipo;
    return true;
}

static QVariant vazioDoTipo(TTypeCampo tipo) {
    switch (tipo) {
    case tc_Integer: return 0;
    case tc_Char: case tc_Varchar: case tc_Memo: return QString();
    case tc_Float: case tc_Number: return 0.0;
    default: return QVariant();   // dates and blobs: unset is NULL
    }
}

QVariant TDadosObj::ValorColuna(int i) const {
    const auto cols = Colunas();
    if (m_valores.size() != qsizetype(cols.size())) {
        m_valores.clear();
        for (const TColunaDados &c : cols) m_valores.append(vazioDoTipo(c.Tipo));
    }
    return m_valores.value(i);
}

void TDadosObj::SetValorColuna(int i, const QVariant &valor) {
    const auto cols = Colunas();
    ValorColuna(0);   // sizes the value list
    if (i < 0 || i >= qsizetype(cols.size())) return;
    m_valores[i] = ConverteValor(valor, cols[i].Tipo, QLatin1String(cols[i].Nome));
}

QVariant TDadosObj::ConverteValor(const QVariant &v, TTypeCampo tipo, const QString &nome) {
    return ConverteValorCampo(v, tipo, nome);
}

QVariant TDadosObj::GetValueCampo(const QString &nome) const {
    if (ehBase(nome, "BD_INTREF")) return m_intref;
    if (ehBase(nome, "Seq")) return m_seq;
    const int i = IndiceColuna(nome);
    if (i >= 0) return ValorColuna(i);
    for (const TCamposBD &c : m_extras)
        if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0) return c.Valor;
    return QVariant();
}

void TDadosObj::SetValueCampo(const QString &nome, const QVariant &valor) {
    if (ehBase(nome, "BD_INTREF")) { setBD_INTREF(ConverteValor(valor, tc_Integer, nome).toInt()); return; }
    if (ehBase(nome, "Seq")) { setSeq(ConverteValor(valor, tc_Integer, nome).toInt()); return; }
    const int i = IndiceColuna(nome);
    if (i >= 0) { SetValorColuna(i, valor); return; }
    for (TCamposBD &c : m_extras)
        if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0) { c.Valor = valor; return; }
}

void TDadosObj::VerificaValorCampo(const QString &nome, const QVariant &valor) const {
    // Named as the class publishes it, whatever case the source gave.
    if (ehBase(nome, "BD_INTREF") || ehBase(nome, "Seq")) { ConverteValor(valor, tc_Integer, nome); return; }
    const int i = IndiceColuna(nome);
    if (i >= 0) ConverteValor(valor, Colunas()[i].Tipo, QLatin1String(Colunas()[i].Nome));
}

TDadosList *TDadosObj::Detalhe(const QString &tabela) const {
    return m_detalhes.value(tabela.toUpper(), nullptr);
}

TDadosList &TDadosObj::AdicionaListaDetalhe(const QString &tabela) {
    const QString t = tabela.toUpper();
    if (TDadosList *l = m_detalhes.value(t, nullptr)) return *l;
    auto *l = new TDadosList;
    m_detalhes.insert(t, l);
    m_ordemDetalhes << t;
    return *l;
}
