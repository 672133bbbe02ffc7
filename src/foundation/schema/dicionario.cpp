/*
 * Implements the data dictionary: tables sit in one list, and each holds its fields, primary-key
 * entries, parent and child relations and indexes. Tables are found by name through
 * GetIndexArrayTab and its one-entry cache. The building calls append to those lists, and each
 * relation is recorded on both the child side and the parent side. Lookups go through
 * tabelaRef/campoRef and return copies, and the at helper turns an out-of-range position into a
 * default value. Free functions map the type and key-role enumerations to their names and back.
 */
#include "dicionario.h"

namespace {

// These arrays are indexed by the TTypeCampo value, so the parsing loops and range checks depend
// on their order matching the enumeration's declaration order.
const char *const kTypeNames[] = {"tc_Integer", "tc_Char", "tc_Varchar", "tc_Float", "tc_Data",
                                  "tc_Blob",    "tc_Time", "tc_DateTime", "tc_Memo", "tc_Number"};
const char *const kTypeDisplay[] = {"Integer", "Char", "Varchar", "Float", "Data",
                                    "Blob",    "Time", "DateTime", "Memo", "Number"};
// This array is indexed by the TTipoIndice value up to tc_PrimaryAutoIncremento, and the same
// order serves both parsing and naming.
const char *const kRoleNames[] = {"tc_Dados",     "tc_Primary",      "tc_ForeinKey",
                                  "tc_PrimaryForeinKey", "tc_PrimaryChild", "tc_PrimaryAutoIncremento"};

// One hook is shared by every dictionary. It stays empty until SetRegistraLogTamanho stores a
// function, and DelimitaTamanho tests it before calling it.
TDicionarioClass::LogTamanhoFn &logHook() {
    static TDicionarioClass::LogTamanhoFn fn;
    return fn;
}

// A field with one of these roles also gets a CamposPK entry when AdicionaCampos adds it.
bool isKeyRole(TTipoIndice r) {
    return r == tc_Primary || r == tc_PrimaryForeinKey || r == tc_PrimaryChild || r == tc_PrimaryAutoIncremento;
}

// For these roles AdicionaCampos also records the relation in the child's TabelasPai, not only in
// the parent's TabelasFilha.
bool isForeignRole(TTipoIndice r) { return r == tc_ForeinKey || r == tc_PrimaryForeinKey; }

template <typename T>
T at(const QList<T> &list, int i) {
    // Any position outside the list, negative ones included, yields a default-constructed T
    // instead of failing.
    return (i >= 0 && i < list.size()) ? list[i] : T();
}

// Delphi's Trim: blanks and control characters at both ends.
QString trimControl(const QString &s) {
    // Every code unit at or below U+0020 is trimmed from both ends, so a leading tab and a
    // trailing space around "ab" leave "ab".
    int b = 0, e = int(s.size());
    while (b < e && s[b].unicode() <= ' ') ++b;
    while (e > b && s[e - 1].unicode() <= ' ') --e;
    return s.mid(b, e - b);
}

} // namespace

QString GetNomeTabela(const QString &nome) {
    QString r = nome;
    // Only ASCII a to z shift by 32 and accented letters stay as they are, so "ação" becomes
    // "AçãO".
    for (QChar &c : r)
        if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 32);
    return r;
}

bool GetTypeCampos(const QString &nome, TTypeCampo &tipo) {
    // The match is exact and case-sensitive against the enumeration names, and tipo is left
    // untouched when nothing matches.
    for (int i = 0; i <= int(tc_Number); ++i)
        if (nome == QLatin1String(kTypeNames[i])) { tipo = TTypeCampo(i); return true; }
    return false;
}

TTypeCampo GetTypeCampos(const QString &nome) {
    // This default survives when the name is unknown, because the overload leaves it untouched.
    TTypeCampo t = tc_Varchar;
    GetTypeCampos(nome, t);
    return t;
}

bool GetTipoIndice(const QString &nome, TTipoIndice &tipo) {
    for (int i = 0; i <= int(tc_PrimaryAutoIncremento); ++i)
        if (nome == QLatin1String(kRoleNames[i])) { tipo = TTipoIndice(i); return true; }
    return false;
}

TTipoIndice GetTipoIndice(const QString &nome) {
    TTipoIndice t = tc_Dados;
    GetTipoIndice(nome, t);
    return t;
}

QString GetTipoIndiceNome(TTipoIndice tipo) {
    const int i = int(tipo);
    return (i >= 0 && i <= int(tc_PrimaryAutoIncremento)) ? QString::fromLatin1(kRoleNames[i]) : QString();
}

QString TDicionarioClass::GetTypeCampo(TTypeCampo tipo) {
    const int i = int(tipo);
    return (i >= 0 && i <= int(tc_Number)) ? QString::fromLatin1(kTypeNames[i]) : QString();
}

QString TDicionarioClass::NomeTipoCampo(TTypeCampo tipo) {
    const int i = int(tipo);
    return (i >= 0 && i <= int(tc_Number)) ? QString::fromLatin1(kTypeDisplay[i]) : QString();
}

void TDicionarioClass::SetRegistraLogTamanho(LogTamanhoFn fn) { logHook() = std::move(fn); }

// ---- lookup helpers --------------------------------------------------------

int TDicionarioClass::GetIndexArrayTab(const QString &tabela) const {
    // The table asked for last, named in upper case as it mostly is: no copy.
    if (m_cachePos >= 0 && tabela == m_cacheNome) return m_cachePos;
    // The cache keeps the upper-cased name, so this second test catches the cached table when it
    // is asked for in another letter case.
    const QString up = tabela.toUpper();
    if (m_cachePos >= 0 && up == m_cacheNome) return m_cachePos;
    // This is a linear search over upper-cased names. A hit becomes the cached entry, and a miss
    // leaves the cache as it was.
    for (int i = 0; i < m_tabelas.size(); ++i) {
        if (m_tabelas[i].NomeTabela.toUpper() == up) {
            // Tables are only ever appended, so the cached position never shifts and stays
            // correct.
            m_cacheNome = up;
            m_cachePos = i;
            return i;
        }
    }
    return -1;
}

const TTabelas *TDicionarioClass::tabelaRef(const QString &tabela) const {
    const int i = GetIndexArrayTab(tabela);
    return i < 0 ? nullptr : &m_tabelas[i];
}

TTabelas *TDicionarioClass::tabelaRef(const QString &tabela) {
    const int i = GetIndexArrayTab(tabela);
    return i < 0 ? nullptr : &m_tabelas[i];
}

const TTabelas *TDicionarioClass::Tabela(const QString &tabela) const { return tabelaRef(tabela); }

const TCampos *TDicionarioClass::campoRef(const QString &tabela, const QString &campo) const {
    const TTabelas *t = tabelaRef(tabela);
    if (!t) return nullptr;
    for (const TCampos &c : t->Campos)
        if (c.NomeCampo.compare(campo, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// ---- building ----------------------------------------------------------------

void TDicionarioClass::SetNomeTabela(const QString &tabela, const QString &descricao, bool trazDados) {
    // A new table starts with TrazDados true, so the test below copies trazDados into it.
    TTabelas *t = tabelaRef(tabela);
    if (!t) {
        m_tabelas.append(TTabelas());
        t = &m_tabelas.last();
    }
    // Only a true flag can be lowered: once false, it stays false on later declarations.
    if (t->TrazDados) t->TrazDados = trazDados;
    t->NomeTabela = tabela;
    if (!descricao.isEmpty()) t->DescTabela = descricao;
}

void TDicionarioClass::AdicionaCampoPrimario(const QString &tabela, const QString &campo, TTypeCampo tipo) {
    // An unknown table adds nothing, and a repeated call appends a second entry for the same
    // field.
    if (TTabelas *t = tabelaRef(tabela)) t->CamposPK.append({campo, tipo});
}

void TDicionarioClass::AdicionaCampoForeignKey(const QString &filha, const QString &pai, const QString &campo,
                                               const QString &campoRef, bool criaConstraint, int posicao) {
    TTabelas *t = tabelaRef(filha);
    if (!t) return;
    // Any negative position searches for the first parent relation whose name equals pai exactly,
    // letter case included.
    if (posicao < 0) {
        for (int i = 0; i < t->TabelasPai.size(); ++i)
            if (t->TabelasPai[i].Tabela == pai) { posicao = i; break; }
    }
    // An unknown parent or a position outside the list adds nothing.
    if (posicao < 0 || posicao >= t->TabelasPai.size()) return;
    TTabelasFK &rel = t->TabelasPai[posicao];
    rel.CamposFK.append({campo, campoRef});
    rel.CriaConstraint = criaConstraint;
}

void TDicionarioClass::AdicionaCampos(const QString &tabela, const QString &campo, TTypeCampo tipo, int tamanho,
                                      const QString &descricao, TTipoIndice tipoIndice, int visibilidade,
                                      const QStringList &tabelasRef, bool notNull, const QString &campoRef,
                                      const QString &valorDefault) {
    TTabelas *t = tabelaRef(tabela);
    if (!t) return;
    // The name is copied now because SetNomeTabela below may append to m_tabelas, and the append
    // can move the element t points at.
    const QString nomeTabela = t->NomeTabela;
    const auto preenche = [&](TCampos &c) {
        c.TipoCampo = tipo;
        c.Tamanho = tamanho;
        c.TipoIndice = tipoIndice;
        c.DescCampo = descricao;
        c.Visibilidade = quint8(visibilidade);
        c.NotNull = notNull;
        c.ValorDefault = valorDefault;
    };
    // A re-declared field takes the new attributes and keeps its place.
    for (TCampos &c : t->Campos) {
        // Names are compared exactly here, unlike in the lookups. A match returns before any key
        // entry or relation is added.
        if (c.NomeCampo == campo) {
            preenche(c);
            return;
        }
    }
    TCampos c;
    c.NomeCampo = campo;
    preenche(c);
    t->Campos.append(c);

    if (isKeyRole(tipoIndice)) AdicionaCampoPrimario(tabela, campo, tipo);
    // With no referenced table, or an empty first name, the call ends after adding the field and
    // its key entry.
    if (tabelasRef.isEmpty() || tabelasRef.first().isEmpty()) return;

    const QString pai = tabelasRef.first();
    // A table referenced before its own declaration enters the dictionary here.
    SetNomeTabela(pai, QString(), true);
    const QString ref = campoRef.isEmpty() ? campo : campoRef;

    // The parent is looked up afresh after SetNomeTabela, which may have appended it.
    TTabelas *p = tabelaRef(pai);
    TTabelasFK *filha = nullptr;
    // Each child table has one child relation per parent: later fields add pairs to it, and its
    // TipoIndice stays that of the first field.
    for (TTabelasFK &r : p->TabelasFilha)
        if (r.Tabela == nomeTabela) { filha = &r; break; }
    if (!filha) {
        TTabelasFK r;
        r.Tabela = nomeTabela;
        r.TipoIndice = tipoIndice;
        p->TabelasFilha.append(r);
        filha = &p->TabelasFilha.last();
    }
    filha->CamposFK.append({campo, ref});

    if (isForeignRole(tipoIndice)) {
        // The table is found again instead of reusing t, since the append above may have moved the
        // table records.
        TTabelas *self = tabelaRef(tabela);
        int pos = -1;
        for (int i = 0; i < self->TabelasPai.size(); ++i)
            if (self->TabelasPai[i].Tabela == pai) { pos = i; break; }
        if (pos < 0) {
            TTabelasFK r;
            r.Tabela = pai;
            // For example, a parent CLIENTE added as the child's third parent relation gets the
            // alias CLIENTE2.
            r.NomeRelacionamento = pai + QString::number(self->TabelasPai.size());
            r.TipoIndice = tipoIndice;
            self->TabelasPai.append(r);
            pos = int(self->TabelasPai.size()) - 1;
        }
        // The relation is addressed by position, so it matches even when the search by name would
        // differ, and no constraint is requested.
        AdicionaCampoForeignKey(tabela, pai, campo, ref, false, pos);
    }
}

void TDicionarioClass::AdicionaForeignFK(const QString &filha, const QString &pai, const QStringList &camposFilha,
                                         const QStringList &camposPai, bool criaConstraint,
                                         const QString &nomeConstraint) {
    TTabelas *c = tabelaRef(filha);
    if (!c) return;
    TTabelasFK rel;
    rel.Tabela = pai;
    // Unlike AdicionaCampos, the alias uses the upper-cased parent name, so cliente with one
    // earlier parent relation gives CLIENTE1.
    rel.NomeRelacionamento = GetNomeTabela(pai) + QString::number(c->TabelasPai.size());
    rel.TipoIndice = tc_ForeinKey;
    rel.CriaConstraint = criaConstraint;
    rel.NomeConstraint = nomeConstraint;
    // A child field without a partner pairs with an empty parent name, and extra parent fields are
    // ignored.
    for (int k = 0; k < camposFilha.size(); ++k) rel.CamposFK.append({camposFilha[k], at(camposPai, k)});
    // The child's name is copied before SetNomeTabela may append and move the table records.
    const QString nomeFilha = c->NomeTabela;
    c->TabelasPai.append(rel);

    SetNomeTabela(pai, QString(), true);
    TTabelasFK inv = rel;
    inv.Tabela = nomeFilha;
    // The parent's child-side copy keeps the field pairs and constraint settings but carries no
    // alias.
    inv.NomeRelacionamento.clear();
    // SetNomeTabela has just ensured the parent exists, so this lookup finds it.
    tabelaRef(pai)->TabelasFilha.append(inv);
}

void TDicionarioClass::AdicionaIndices(const QString &tabela, const QStringList &campos, const QString &nome,
                                       bool unico) {
    const int pos = GetIndexArrayTab(tabela);
    if (pos < 0) return;
    TTabelas &t = m_tabelas[pos];
    TTabIndices ind;
    ind.CamposIndice = campos;
    ind.Unico = unico;
    if (!nome.isEmpty()) {
        ind.NomeIndice = nome;
    } else {
        const int last = int(campos.size()) - 1;
        // For example, fields A,B on the table at position 3, which already has two indexes, give
        // indB321. With no fields, the name is ind followed by the two positions and -1.
        ind.NomeIndice = QStringLiteral("ind") + (last >= 0 ? campos[last] : QString()) + QString::number(pos) +
                         QString::number(t.Indices.size()) + QString::number(last);
    }
    t.Indices.append(ind);
}

// ---- lookups -------------------------------------------------------------------

TTabelas TDicionarioClass::GetpFTabela(int i) const { return at(m_tabelas, i); }

QString TDicionarioClass::GetNomeTabelaA(const QString &tabela) const {
    const TTabelas *t = tabelaRef(tabela);
    return t ? t->NomeTabela : QString();
}

QString TDicionarioClass::GetDescTabela(const QString &tabela) const {
    const TTabelas *t = tabelaRef(tabela);
    return t ? t->DescTabela : QString();
}

bool TDicionarioClass::GetTrazDados(const QString &tabela) const {
    const TTabelas *t = tabelaRef(tabela);
    return t ? t->TrazDados : false;
}

template <typename T>
int TDicionarioClass::qt(const QString &tabela, QList<T> TTabelas::*lista) const {
    const TTabelas *t = tabelaRef(tabela);
    // Counting goes through a member pointer, so every list of TTabelas shares this code, and an
    // unknown table counts 0.
    return t ? int((t->*lista).size()) : 0;
}

template <typename T>
T TDicionarioClass::item(const QString &tabela, QList<T> TTabelas::*lista, int i) const {
    const TTabelas *t = tabelaRef(tabela);
    return t ? at(t->*lista, i) : T();
}

int TDicionarioClass::GetQtCampos(const QString &tabela) const { return qt(tabela, &TTabelas::Campos); }
TCampos TDicionarioClass::GetpFCampos(const QString &tabela, int i) const { return item(tabela, &TTabelas::Campos, i); }

QString TDicionarioClass::GetNomeCampo(const QString &tabela, int i) const { return GetpFCampos(tabela, i).NomeCampo; }
int TDicionarioClass::GetTamanhoCampo(const QString &tabela, int i) const { return GetpFCampos(tabela, i).Tamanho; }
QString TDicionarioClass::GetValorCampoDefault(const QString &tabela, int i) const {
    return GetpFCampos(tabela, i).ValorDefault;
}
TTypeCampo TDicionarioClass::GetTypeCampo(const QString &tabela, int i) const { return GetpFCampos(tabela, i).TipoCampo; }

TTypeCampo TDicionarioClass::GetTypeCampo(const QString &tabela, const QString &campo) const {
    const TCampos *c = campoRef(tabela, campo);
    return c ? c->TipoCampo : tc_Varchar;
}

bool TDicionarioClass::GetpFCampos(const QString &tabela, const QString &campo, TCampos &out) const {
    const TCampos *c = campoRef(tabela, campo);
    if (!c) return false;
    out = *c;
    return true;
}

TCampos TDicionarioClass::Getcampo(const QString &tabela, const QString &campo) const {
    const TCampos *c = campoRef(tabela, campo);
    return c ? *c : TCampos();
}

bool TDicionarioClass::GetExistsCampo(const QString &tabela, const QString &campo) const {
    return campoRef(tabela, campo) != nullptr;
}

int TDicionarioClass::GetIndexCampo(const QString &tabela, const QString &campo) const {
    const TTabelas *t = tabelaRef(tabela);
    const TCampos *c = campoRef(tabela, campo);
    // The position is the pointer distance into the table's own field list, and t is non-null
    // whenever c is.
    return c ? int(c - t->Campos.constData()) : -1;
}

int TDicionarioClass::GetQtCamposPrimario(const QString &tabela) const { return qt(tabela, &TTabelas::CamposPK); }
TCamposPK TDicionarioClass::GetPFCampoPK(const QString &tabela, int i) const {
    return item(tabela, &TTabelas::CamposPK, i);
}
QString TDicionarioClass::GetNomeCamposPrimario(const QString &tabela, int i) const {
    return GetPFCampoPK(tabela, i).NomeCampo;
}

int TDicionarioClass::GetQtTabelaForeinKey(const QString &tabela) const { return qt(tabela, &TTabelas::TabelasPai); }
TTabelasFK TDicionarioClass::GetpFTabelaForeinKey(const QString &tabela, int i) const {
    return item(tabela, &TTabelas::TabelasPai, i);
}
int TDicionarioClass::GetQtCamposForeignKey(const QString &tabela, int i) const {
    return int(GetpFTabelaForeinKey(tabela, i).CamposFK.size());
}
TCamposFK2 TDicionarioClass::GetpFCamposFK2(const QString &tabela, int i, int j) const {
    return at(GetpFTabelaForeinKey(tabela, i).CamposFK, j);
}

int TDicionarioClass::GetpFIndexTabelaForeinKey(const QString &tabela, const QString &pai) const {
    const TTabelas *t = tabelaRef(tabela);
    if (!t) return -1;
    for (int i = 0; i < t->TabelasPai.size(); ++i)
        if (t->TabelasPai[i].Tabela.compare(pai, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TDicionarioClass::GetQtTabelaFK(const QString &tabela) const { return qt(tabela, &TTabelas::TabelasFilha); }
TTabelasFK TDicionarioClass::GetpFTabelaFK(const QString &tabela, int i) const {
    return item(tabela, &TTabelas::TabelasFilha, i);
}
int TDicionarioClass::GetQtCamposFK(const QString &tabela, int i) const {
    return int(GetpFTabelaFK(tabela, i).CamposFK.size());
}
TCamposFK2 TDicionarioClass::GetpFCamposFK3(const QString &tabela, int i, int j) const {
    return at(GetpFTabelaFK(tabela, i).CamposFK, j);
}

int TDicionarioClass::GetQtIndices(const QString &tabela) const { return qt(tabela, &TTabelas::Indices) - 1; }
TTabIndices TDicionarioClass::GetpFTabIndices(const QString &tabela, int i) const {
    return item(tabela, &TTabelas::Indices, i);
}

TSequence TDicionarioClass::GetpFSequence(int i) const { return at(m_sequences, i); }

QString TDicionarioClass::DelimitaTamanho(bool log, const QString &tabela, const QString &campo,
                                          const QString &valor) const {
    const TCampos *c = campoRef(tabela, campo);
    // Only text fields are cut; unknown fields and fields of any other type come back unchanged.
    if (!c || (c->TipoCampo != tc_Char && c->TipoCampo != tc_Varchar)) return valor;
    // The hook is called only when the value is longer than Tamanho and a hook is set, but the
    // value is cut either way.
    if (log && valor.size() > c->Tamanho && logHook()) logHook()(tabela, campo);
    // qMax turns a negative size into an empty result rather than the whole text. For example,
    // Tamanho 3 turns "ab cd" into "ab " and then, after trimming, into "ab".
    return trimControl(valor.left(qMax(0, c->Tamanho)));
}

bool TDicionarioClass::TipoDeclarado(const QString &tabela, const QString &coluna, TTypeCampo &tipo) const {
    TCampos c;
    // The field is looked up without regard to case through GetpFCampos, and tipo is set only when
    // the field is found.
    if (!GetpFCampos(tabela, coluna, c)) return false;
    tipo = c.TipoCampo;
    return true;
}
