/*
 * Holds records (TDadosObj) and the lists that own them (TDadosList). A list owns its entries
 * through unique_ptr. Beside them it keeps raw pointers to the entries whose status counts as
 * pending, and each entry's m_lista back-pointer lets SetFStatus keep that set in step. A record's
 * values sit in a list sized to its class's column table, with BD_INTREF and Seq as built-in
 * fields and extra fields taken from the data dictionary. The load record m_carregados keeps what
 * was read, so Alterado can tell a changed field. GuardaOrdem, then OrdemGuardada, gives back the
 * order the list had before later removals or replacements.
 */
#include "dadosobj.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/excecao.h"
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <utility>

static const TDicionarioClass *g_dicionario = nullptr;
const TDicionarioClass *DicionarioPadrao() { return g_dicionario; }
void SetDicionarioPadrao(const TDicionarioClass *dic) {
    g_dicionario = dic;
    SetTiposColunaPadrao(dic);   // the look-ups of the database layer bind by it
}

// ---- TDadosList -----------------------------------------------------------

int TDadosList::Add(std::unique_ptr<TDadosObj> obj) {
    // A null entry is stored but not registered, so it never counts as pending; the return is the
    // new index.
    if (obj) entra(obj.get());
    m_itens.push_back(std::move(obj));
    return int(m_itens.size()) - 1;
}

void TDadosList::entra(TDadosObj *o) {
    o->m_lista = this;
    if (pendente(o->Status())) m_pendentes.push_back(o);
}

void TDadosList::sai(TDadosObj *o) {
    o->m_lista = nullptr;
    std::erase(m_pendentes, o);
}

int TDadosList::ProximoPendente(int i) const {
    // Returns the smallest index ≥ max(i,0) holding a pending entry, or Count() when there is
    // none.
    if (m_pendentes.empty()) return Count();
    // The entries' own pointers, side by side: no record is touched. Looked
    // for from the end, until each pending entry is placed: they are few and
    // mostly the newest (a note being inserted is the last of its window's).
    int primeiro = Count();
    size_t achados = 0;
    // Example: ten entries, pending at 3 and 8. With i=5 the scan sees 9 and 8, finds 8, goes on
    // to 5 and returns 8. With i=0 it finds 8 and then 3, both pending are placed, and it stops
    // and returns 3.
    for (int n = Count() - 1; n >= std::max(i, 0) && achados < m_pendentes.size(); --n)
        if (std::find(m_pendentes.begin(), m_pendentes.end(), m_itens[size_t(n)].get()) != m_pendentes.end()) {
            primeiro = n;
            ++achados;
        }
    return primeiro;
}

TDadosObj *TDadosList::GetObject(int i) const {
    if (i < 0 || i >= Count())
        throw Exception(QStringLiteral("Índice de lista fora dos limites (%1)").arg(i));
    return m_itens[size_t(i)].get();
}

void TDadosList::Delete(int i) { Extrai(i); }

void TDadosList::GuardaOrdem() {
    // Only the size is kept here; the snapshot itself is deferred to the first removal or
    // replacement.
    m_guardaOrdem = true;
    m_fotoTirada = false;
    m_tamanhoGuardado = m_itens.size();
    m_foto.clear();
}

void TDadosList::SoltaOrdem() {
    m_guardaOrdem = m_fotoTirada = false;
    m_foto.clear();
}

// The first n entries, sized once and filled in one pass: a save copies a long window's list.
QList<TDadosObj *> TDadosList::primeiros(size_t n) const {
    // The list starts as n null pointers, then transform overwrites them in place; n larger than
    // the list is cut to its size.
    QList<TDadosObj *> l(qsizetype(std::min(n, m_itens.size())));
    std::transform(m_itens.begin(), m_itens.begin() + l.size(), l.begin(), [](const auto &o) { return o.get(); });
    return l;
}

// Entries were only added at the end so far: the first ones are the ones guarded.
void TDadosList::tiraFoto() {
    // Only the first change after GuardaOrdem takes the snapshot, so it holds the pointers as they
    // were guarded, including those of records later removed.
    if (!m_guardaOrdem || m_fotoTirada) return;
    m_foto = primeiros(m_tamanhoGuardado);
    m_fotoTirada = true;
}

// Before any change the guarded order is read live from the first m_tamanhoGuardado entries, which
// additions at the end leave untouched.
QList<TDadosObj *> TDadosList::OrdemGuardada() const { return m_fotoTirada ? m_foto : primeiros(m_tamanhoGuardado); }

std::unique_ptr<TDadosObj> TDadosList::Extrai(int i) {
    // The index is checked first, so a bad index throws before a snapshot is taken or anything
    // moves.
    GetObject(i);
    tiraFoto();
    std::unique_ptr<TDadosObj> o = std::move(m_itens[size_t(i)]);
    m_itens.erase(m_itens.begin() + i);
    if (o) sai(o.get());
    return o;
}

void TDadosList::Substitui(int i, std::unique_ptr<TDadosObj> obj) {
    // After the swap, obj holds the old record, which is freed when this returns.
    sai(GetObject(i));
    tiraFoto();
    if (obj) entra(obj.get());
    std::swap(m_itens[size_t(i)], obj);
}

void TDadosList::Clear() { Esvazia(); }

std::vector<std::unique_ptr<TDadosObj>> TDadosList::Esvazia() {
    // Emptied before anything is freed: a destructor never sees a half list.
    tiraFoto();
    std::vector<std::unique_ptr<TDadosObj>> itens;
    itens.swap(m_itens);
    for (const auto &o : itens)
        if (o) o->m_lista = nullptr;
    m_pendentes.clear();
    return itens;
}

QList<TDadosObj *> TDadosList::Itens() const { return primeiros(m_itens.size()); }

// ---- TDadosObj ------------------------------------------------------------

TDadosObj::TDadosObj() { SetFStatus(ta_Done); }

TDadosObj::~TDadosObj() = default;

void TDadosObj::SetFStatus(TTipoAcao s) {
    // Only a change that crosses the pending boundary touches the list's set. The callback fires
    // on every call, even when the status stays the same.
    if (m_lista && TDadosList::pendente(m_status) != TDadosList::pendente(s)) {
        if (TDadosList::pendente(s)) m_lista->m_pendentes.push_back(this);
        else std::erase(m_lista->m_pendentes, this);
    }
    m_status = s;
    DoAlterouStatus(s);
}

void TDadosObj::DoAlterouStatus(TTipoAcao s) {
    if (OnAlterouStatus) OnAlterouStatus(this, s);
}

void TDadosObj::setTabela(const QString &tabela, const TDicionarioClass *dic) {
    // The same table name changes nothing. A new one adds its dictionary fields and keeps the
    // extras already present, because AdicionaCampos skips known names.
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
    if (cols.empty()) return -1;
    // A name as the class declares it is found by a hash made once per class
    // (per thread: the send reads records on its own); other spellings are
    // compared one by one.
    thread_local QHash<const TColunaDados *, QHash<QString, int>> porClasse;
    // Keyed by the address of the class's column table, so classes that share a table share one
    // hash.
    auto classe = porClasse.find(cols.data());
    if (classe == porClasse.end()) {
        QHash<QString, int> nomes;
        // Walking backward lets earlier columns overwrite later ones with the same name. With
        // duplicates at 2 and 5, index 5 goes in first and 2 replaces it.
        for (size_t i = cols.size(); i-- > 0;) nomes.insert(QLatin1String(cols[i].Nome), int(i));   // the first wins
        classe = porClasse.insert(cols.data(), nomes);
    }
    if (const auto achado = classe->constFind(nome); achado != classe->constEnd()) return *achado;
    // Only a spelling that differs from the declared one, such as case, reaches this linear scan.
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

// The value list, one empty value per column, made on first use.
static void dimensiona(QList<QVariant> &valores, std::span<const TColunaDados> cols) {
    // A value list already of the right length is kept as is; any other length is rebuilt with
    // every value emptied.
    if (valores.size() == qsizetype(cols.size())) return;
    valores.clear();
    valores.reserve(qsizetype(cols.size()));
    for (const TColunaDados &c : cols) valores.append(vazioDoTipo(c.Tipo));
}

QVariant TDadosObj::ValorColuna(int i) const {
    dimensiona(m_valores, Colunas());
    // value(i) yields an invalid QVariant for an index out of range.
    return m_valores.value(i);
}

void TDadosObj::SetValorColuna(int i, const QVariant &valor) {
    const auto cols = Colunas();
    dimensiona(m_valores, cols);
    // An index out of range is ignored after the list is sized.
    if (i < 0 || i >= qsizetype(cols.size())) return;
    m_valores[i] = ConverteValor(valor, cols[i].Tipo, QLatin1String(cols[i].Nome));
}

QVariant TDadosObj::ConverteValor(const QVariant &v, TTypeCampo tipo, const QString &nome) {
    return ConverteValorCampo(v, tipo, nome);
}

QVariant TDadosObj::GetValueCampo(const QString &nome) const {
    // Looked up in order: the built-in fields, the class columns, the extras; an unknown name
    // gives an invalid QVariant.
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
    // Extras take the value unconverted; a name found nowhere is dropped.
    for (TCamposBD &c : m_extras)
        if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0) { c.Valor = valor; return; }
}

void TDadosObj::VerificaValorCampo(const QString &nome, const QVariant &valor) const {
    // Named as the class publishes it, whatever case the source gave.
    if (ehBase(nome, "BD_INTREF") || ehBase(nome, "Seq")) { ConverteValor(valor, tc_Integer, nome); return; }
    const int i = IndiceColuna(nome);
    // The converted value is discarded; only what the conversion itself does on this value
    // matters.
    if (i >= 0) ConverteValor(valor, Colunas()[i].Tipo, QLatin1String(Colunas()[i].Nome));
}

TDadosList *TDadosObj::Detalhe(const QString &tabela) const {
    // Detail keys are upper-cased, so table names match in any case.
    const auto l = m_detalhes.find(tabela.toUpper());
    return l == m_detalhes.end() ? nullptr : l->second.get();
}

TDadosList &TDadosObj::AdicionaListaDetalhe(const QString &tabela) {
    const QString t = tabela.toUpper();
    std::unique_ptr<TDadosList> &l = m_detalhes[t];
    if (!l) {
        l = std::make_unique<TDadosList>();
        // m_ordemDetalhes records the order in which detail lists were first created; Restaura
        // relies on it.
        m_ordemDetalhes << t;
    }
    return *l;
}

TDadosObj::TEstado TDadosObj::Estado() const {
    return {m_intref, m_seq, m_status, m_tabela, m_extras, m_valores, m_ordemDetalhes, m_carregados};
}

void TDadosObj::Restaura(const TEstado &e) {
    m_intref = e.intref;
    m_seq = e.seq;
    m_tabela = e.tabela;
    m_extras = e.extras;
    m_valores = e.valores;
    m_carregados = e.carregados;
    // Detail lists absent from the snapshot are destroyed. Those present stay with their current
    // contents, since the snapshot holds only their names.
    for (const QString &t : std::exchange(m_ordemDetalhes, e.detalhes))
        if (!e.detalhes.contains(t)) m_detalhes.erase(t);
    // The status goes last and through SetFStatus, so the pending set and the callback see the
    // restored fields; an unchanged status fires nothing.
    if (m_status != e.status) SetFStatus(e.status);
}

// A row has a few dozen columns: looked up one by one, in the order read.
qsizetype TDadosObj::indiceCarregado(const QString &nome) const {
    for (qsizetype i = 0; i < m_carregados.size(); ++i)
        if (m_carregados[i].nome.compare(nome, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const TDadosObj::TCarregado *TDadosObj::Carregamento(const QString &nome) const {
    const qsizetype i = indiceCarregado(nome);
    return i < 0 ? nullptr : &m_carregados[i];
}

void TDadosObj::IniciaCarregamento(qsizetype n) {
    m_carregados.clear();
    m_carregados.reserve(n);
}

void TDadosObj::AcrescentaCarregado(const QString &nome, const QVariant &armazenado, bool doBanco) {
    // The value read is taken from the record as it stands now, after the load set it, for
    // Alterado to compare with later.
    m_carregados.append({nome, armazenado, GetValueCampo(nome), doBanco});
}

void TDadosObj::GuardaCarregado(const QString &nome, const QVariant &armazenado) {
    const qsizetype i = indiceCarregado(nome);
    if (i < 0) {
        AcrescentaCarregado(nome, armazenado);
        return;
    }
    TCarregado &c = m_carregados[i];
    c.armazenado = armazenado;
    c.lido = GetValueCampo(nome);
    c.doBanco = true;
}

bool TDadosObj::Alterado(const QString &nome) const {
    const TCarregado *c = Carregamento(nome);
    // A field never loaded always counts as altered.
    return !c || GetValueCampo(nome) != c->lido;
}
