/*
 * Brings a live database in line with the data dictionary. Prepara binds the connection,
 * dictionary and engine type, and caches the upper-cased names of the live tables. Compara fills
 * cdsEstrutura with one row per dictionary table, cdsCampos with column differences, and
 * Cds_IndicesTabela with indexes missing from INDEXTABELA. ReestruturaBase then walks
 * cdsEstrutura. It adds and widens columns of tables that differ and creates missing tables. After
 * that it fills the new tables, handles PostgreSQL sequences and foreign keys, and creates the
 * pending indexes. Execute chains these steps. The waiting, window and error-log hooks are
 * process-wide statics, and progress and log lines go out through avisos.
 */
#include "reestrutura.h"
#include "esquema.h"
#include "foundation/db/dialeto.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include <limits>
#include <QFile>
#include <QVariantMap>

// The final status line shows one of these two texts, chosen by Sucesso.
const char *const TReestruturaBase::MsgSucesso = "Banco de dados reestruturado com sucesso!";
const char *const TReestruturaBase::MsgFalha = "Reestruturação não concluída: veja as tabelas com erro na página Log.";

namespace {
// These hooks are shared by every instance and set only through the static setters. Each one may
// be empty and is tested before use.
TReestruturaBase::Espera g_espera;
TReestruturaBase::Janela g_janela;
TReestruturaBase::RegistroErroFn g_registroErro;

// The row states are compared by value in ReestruturaBase, so every row must use these exact
// texts.
const QString kEncontrada = QStringLiteral("Tabela encontrada");
const QString kNaoEncontrada = QStringLiteral("Tabela não encontrada");
const QString kOk = QStringLiteral("Estrutura OK");
const QString kDiferente = QStringLiteral("Estrutura diferente");
const QString kDifAdv = QStringLiteral("Estrutura dif. ADV");

// These are the live type names the dialect reports for large objects, and their sizes are never
// compared.
bool tipoBlob(const QString &t) { return t == "Blob" || t == "Memo"; }

// Live field types accepted for each dictionary type.
bool compativel(TTypeCampo tipo, const QString &base, int tipoBanco) {
    // For example, a tc_Integer field on a live "Float" column is accepted only on Oracle. A
    // tc_Time field on Oracle accepts any live type.
    const bool oracle = tipoBanco == BD_Oracle;
    switch (tipo) {
    case tc_Integer: return base == "SmallInt" || base == "Integer" || (oracle && (base == "Float" || base == "BCD"));
    case tc_Char:
    case tc_Varchar: return base == "String";
    case tc_Float:
    case tc_Number: return base == "Float" || base == "BCD";
    case tc_Data:
    case tc_DateTime: return base == "BCD" || base == "Date" || base == "DateTime";
    case tc_Blob:
    case tc_Memo: return tipoBlob(base);
    case tc_Time: return oracle || base == "Time" || base == "DateTime";
    }
    // A dictionary type with no case above falls through to incompatible.
    return false;
}

// Runs one statement in a transaction of its own; false (rolled back, the
// error handed to falha) on an error.
bool executaSozinho(TConexao *db, const QString &sql, const std::function<void(const Exception &)> &falha = {}) {
    // Only Exception is caught, and the statement's own transaction is rolled back by EmTransacao
    // before falha sees the error.
    try {
        EmTransacao(*db, [&] {
            TQuery q(db);
            q.SetText(sql);
            q.ExecSQL();
        });
        return true;
    } catch (const Exception &e) {
        if (falha) falha(e);
        return false;
    }
}

TLinhaIndice linhaIndice(const TTabelas &t, const TTabIndices &ind) {
    // Only the first index column is kept, and value(0) gives an empty text for an index without
    // columns. The unique flag becomes 1 or 0.
    return TLinhaIndice{t.NomeTabela, QString(), ind.NomeIndice, ind.CamposIndice.value(0), ind.Unico ? 1 : 0};
}
} // namespace

void TReestruturaBase::SetEspera(Espera e) { g_espera = std::move(e); }
void TReestruturaBase::SetJanela(Janela j) { g_janela = std::move(j); }
void TReestruturaBase::SetRegistroErro(RegistroErroFn fn) { g_registroErro = std::move(fn); }

TReestruturaBase::TReestruturaBase() = default;
TReestruturaBase::~TReestruturaBase() = default;

void TReestruturaBase::Prepara(TConexao *db, const TDicionarioClass *dic, int tipoBanco) {
    m_db = db ? db : GetDatabase();
    m_dic = dic;
    m_tipoBanco = tipoBanco;
    // Each Prepara replaces the shared query, so it must run before any statement goes through
    // exec().
    m_q = std::make_unique<TQuery>(m_db);
    m_tabelasBanco.clear();
    // The cache holds upper-cased names. ReestruturaBase keeps it in step as tables are created or
    // lost.
    for (const QString &t : GetTabelasBanco(m_db, false)) m_tabelasBanco.insert(t.toUpper());
}

bool TReestruturaBase::Execute(TConexao *db, const TDicionarioClass *dic, bool mostrarSempre, int tipoBanco) {
    Prepara(db, dic, tipoBanco);
    // A cancelled comparison returns false before anything in the database is changed.
    if (!Compara()) return false;
    // With no differences and mostrarSempre off, nothing runs and the result is success.
    if (!m_diferenca && !mostrarSempre) return true;
    // The window's "&Prosseguir" counts only after a run in which every table went through.
    if (g_janela) return g_janela(*this) && Executado && Sucesso;
    return ReestruturaBase();
}

void TReestruturaBase::exec(const QString &sql) {
    // This runs on the shared query, and errors propagate to the step that called it.
    m_q->SetText(sql);
    m_q->ExecSQL();
}

void TReestruturaBase::status(const QString &s1, const QString &s2) {
    if (avisos.Status) avisos.Status(s1);
    if (avisos.Status2) avisos.Status2(s2);
}

void TReestruturaBase::log(const QString &linha) {
    Log << linha;
    if (avisos.LinhaLog) avisos.LinhaLog(linha);
}

// ---- Comparison ----

bool TReestruturaBase::Compara() {
    // All three result lists and the difference flag start empty, so a second Compara does not mix
    // in rows from the first.
    cdsEstrutura.clear();
    cdsCampos.clear();
    Cds_IndicesTabela.clear();
    m_diferenca = false;
    const QList<TTabelas> &tabelas = m_dic->Tabelas();
    // A cancellation object exists only when a wait hook is set. Without one, the loop cannot be
    // stopped.
    TCancelamento *cancelamento =
        g_espera.Inicia ? g_espera.Inicia(QStringLiteral("Aguarde. Preparando para reestruturar o banco de dados."),
                                          int(tabelas.size()))
                        : nullptr;
    bool cancelado = false;
    for (const TTabelas &t : tabelas) {
        TLinhaEstrutura r{t.NomeTabela, t.DescTabela, kEncontrada, kOk, QString()};
        if (!existeTabela(t.NomeTabela)) {
            r.StatusTabela = kNaoEncontrada;
            r.StatusEstrutura = kDiferente;
            m_diferenca = true;
        } else {
            // Both checks always run, so the field and index lists collect rows even when the
            // first check already failed.
            const bool campos = VerificaCamposAdv(t.NomeTabela);
            const bool indices = VerificaIndiceAdv(t.NomeTabela);
            // The sequence check applies only to the SEQUENCETABELA row. It marks that row as
            // different when some dictionary sequence is not yet registered there.
            const bool sequencias =
                t.NomeTabela.compare("SEQUENCETABELA", Qt::CaseInsensitive) != 0 || !verificaSequenceAdicionada();
            if (!campos || !indices || !sequencias) {
                r.StatusEstrutura = kDifAdv;
                m_diferenca = true;
            }
        }
        // The row is appended before the cancel test, so a cancelled run still lists the current
        // table.
        cdsEstrutura << r;
        if (g_espera.Incrementa) g_espera.Incrementa();
        if (cancelamento && cancelamento->Cancelado()) {
            cancelado = true;
            break;
        }
    }
    if (g_espera.Fim) g_espera.Fim();
    return !cancelado;
}

QList<TColunaBase> TReestruturaBase::colunasBase(const QString &tabela) {
    const TDialeto &d = m_db->Dialeto();
    TQuery q(m_db);
    // The dialect supplies the catalogue query, and the table name goes in upper-cased. Each row's
    // column names are upper-cased into a map that the dialect turns into a TColunaBase.
    q.SetText(d.sqlColunas());
    q.ParamByName("TABELA", tabela.toUpper());
    q.Open();
    QList<TColunaBase> r;
    for (; !q.Eof(); q.Next()) {
        QVariantMap row;
        for (int i = 0; i < q.FieldCount(); ++i) row.insert(q.FieldName(i).toUpper(), q.Field(i));
        r << d.colunaBase(row);
    }
    return r;
}

bool TReestruturaBase::VerificaCamposAdv(const QString &tabela) {
    const TTabelas *t = this->tabela(tabela);
    // A table that is not in the dictionary is reported as equal.
    if (!t) return true;
    const QList<TColunaBase> base = colunasBase(tabela);
    // Counting the rows first lets the return value look only at the rows this table added.
    const qsizetype antes = cdsCampos.size();
    QSet<QString> nomesDic;
    for (const TCampos &c : t->Campos) {
        nomesDic.insert(c.NomeCampo.toUpper());
        const TColunaBase *b = nullptr;
        for (const TColunaBase &x : base)
            if (x.Nome == c.NomeCampo.toUpper()) { b = &x; break; }
        // A dictionary field with no live column gets a "Novo" row. Its size and type are not
        // compared.
        if (!b) {
            cdsCampos << TLinhaCampo{t->NomeTabela, c.NomeCampo, TDicionarioClass::GetTypeCampo(c.TipoCampo), c.Tamanho,
                                     false, QString(), 0, false, QStringLiteral("Novo")};
            continue;
        }
        // A single field can add both a TIPODIF row and a TAMANHODIF row.
        if (!compativel(c.TipoCampo, b->Tipo, m_tipoBanco))
            cdsCampos << TLinhaCampo{t->NomeTabela, c.NomeCampo, TDicionarioClass::NomeTipoCampo(c.TipoCampo),
                                     c.Tamanho, c.NotNull, b->Tipo, b->Tamanho, b->Requerido, QStringLiteral("TIPODIF")};
        if (c.Tamanho != b->Tamanho && !tipoBlob(b->Tipo))
            cdsCampos << TLinhaCampo{t->NomeTabela, c.NomeCampo, TDicionarioClass::GetTypeCampo(c.TipoCampo), c.Tamanho,
                                     c.NotNull, b->Tipo, b->Tamanho, b->Requerido, QStringLiteral("TAMANHODIF"), b->Fixo};
    }
    // Live columns that the dictionary lacks are reported only when FCamposAdicionais is set.
    if (FCamposAdicionais)
        for (const TColunaBase &b : base)
            if (!nomesDic.contains(b.Nome))
                cdsCampos << TLinhaCampo{t->NomeTabela, b.Nome, QString(), 0, false, b.Tipo, b.Tamanho, b.Requerido,
                                         QStringLiteral("NDICIONARIO")};
    // This is true only when no row was added and the live table has at least as many columns.
    // With 10 dictionary fields and 12 live columns, and FCamposAdicionais off, the table counts
    // as equal.
    return cdsCampos.size() == antes && base.size() >= t->Campos.size();
}

bool TReestruturaBase::VerificaIndiceAdv(const QString &tabela) {
    // Without INDEXTABELA, indexes are not compared at all.
    if (!existeTabela("INDEXTABELA")) return true;
    const TTabelas *t = this->tabela(tabela);
    if (!t) return true;
    bool igual = true;
    for (const TTabIndices &ind : t->Indices) {
        // The lookup is by index name alone, across every table registered in INDEXTABELA.
        if (ExisteRegistro("INDEXTABELA", "INDX_NOME", ind.NomeIndice, m_db)) continue;
        Cds_IndicesTabela << linhaIndice(*t, ind);
        igual = false;
    }
    return igual;
}

// ---- Statements ----

static QStringList camposPK(const TTabelas *t) {
    QStringList r;
    // A table that is not in the dictionary gives an empty column list to the dialect.
    if (t)
        for (const TCamposPK &c : t->CamposPK) r << c.NomeCampo;
    return r;
}

QString TReestruturaBase::MontaSqlCriar(const QString &tabela) const {
    const TTabelas *t = this->tabela(tabela);
    // An unknown table gives an empty statement, which CriaTabela skips.
    return t ? m_db->Dialeto().montaSqlCriar(t->NomeTabela, t->Campos) : QString();
}

QString TReestruturaBase::MontaSQLChavePrimaria(const QString &tabela) const {
    return m_db->Dialeto().montaSqlChavePrimaria(tabela, camposPK(this->tabela(tabela)));
}

QString TReestruturaBase::MontaSQLConstraint(const QString &tabela) const {
    return m_db->Dialeto().montaSqlConstraint(tabela, camposPK(this->tabela(tabela)));
}

QString TReestruturaBase::MontaSQLIndiceSecundario(const QString &tabela, int indice, QString *nome) const {
    const TTabelas *t = this->tabela(tabela);
    // An index position out of range, or an unknown table, gives an empty statement and leaves
    // nome untouched.
    if (!t || indice < 0 || indice >= t->Indices.size()) return QString();
    if (nome) *nome = t->Indices[indice].NomeIndice;
    return m_db->Dialeto().montaSqlIndice(t->NomeTabela, t->Indices[indice]);
}

QStringList TReestruturaBase::MontaSQLAlterar(const QString &tabela) {
    const TTabelas *t = this->tabela(tabela);
    if (!t) return {};
    QSet<QString> vivas;
    for (const TColunaBase &b : colunasBase(tabela)) vivas.insert(b.Nome);
    QList<TCampos> novos;
    // Only dictionary fields with no live column of the same upper-cased name reach the dialect's
    // ALTER statements.
    for (const TCampos &c : t->Campos)
        if (!vivas.contains(c.NomeCampo.toUpper())) novos << c;
    return m_db->Dialeto().montaSqlAlterar(t->NomeTabela, novos);
}

// Character columns shorter than the dictionary are widened; nothing is narrowed.
QStringList TReestruturaBase::MontaSqlAumentaTamanhoCampo(const QString &tabela, QStringList *ajustes) const {
    const TTabelas *t = this->tabela(tabela);
    QStringList r;
    if (!t) return r;
    for (const TLinhaCampo &l : cdsCampos) {
        // Only this table's TAMANHODIF rows are used, matched by table name without regard to
        // case.
        if (l.StatusRegistro != "TAMANHODIF" || l.NomeTabela.compare(t->NomeTabela, Qt::CaseInsensitive) != 0) continue;
        const QString tipo = l.TipoDicionario.toUpper();
        // Only char and varchar fields stored in live "String" columns that are shorter than the
        // dictionary qualify. A live 20 against a dictionary 40 is widened. A live 60 against 40
        // produces nothing.
        if ((tipo != "TC_VARCHAR" && tipo != "TC_CHAR") || l.TipoBase != "String" || l.TamanhoBase >= l.TamanhoDicionario)
            continue;
        for (const TCampos &c : t->Campos) {
            if (c.NomeCampo != l.NomeCampo) continue;
            if (ajustes) {
                const QString ajuste = m_db->Dialeto().montaSqlAjustaFixo(t->NomeTabela, c.NomeCampo);
                // The adjustment is collected only for a live fixed-length column that the
                // dictionary wants as varchar, and only when the dialect has a statement for it.
                // ReestruturaBase runs it after the widening is committed.
                if (l.FixoBase && c.TipoCampo == tc_Varchar && !ajuste.isEmpty()) *ajustes << ajuste;
            }
            r << m_db->Dialeto().montaSqlAumentaTamanho(t->NomeTabela, c, l.RequeridoBase);
        }
    }
    return r;
}

void TReestruturaBase::CriaTabela(const QString &tabela) {
    // The statements run in the order create, primary key, constraint, and empty ones are skipped.
    // The first failure throws to ReestruturaBase, which undoes the table.
    for (const QString &s : {MontaSqlCriar(tabela), MontaSQLChavePrimaria(tabela), MontaSQLConstraint(tabela)})
        if (!s.isEmpty()) exec(s);
}

void TReestruturaBase::PreencheTabelaCriada(const QString &tabela) {
    const TDadosIniciais d = DadosIniciaisTabela(tabela);
    // A table without initial data is left empty.
    if (d.Sql.isEmpty()) return;
    TQuery q(m_db);
    q.SetText(d.Sql);
    for (const QVariantMap &linha : d.Linhas) {
        // The same statement runs once per row, with that row's values bound by parameter name.
        for (auto it = linha.cbegin(); it != linha.cend(); ++it) q.ParamByName(it.key(), it.value());
        q.ExecSQL();
    }
}

// PostgreSQL foreign keys the dictionary asks for and the catalogue lacks.
QString TReestruturaBase::CriaContraintForeinKey(const QString &tabela) {
    const TTabelas *t = this->tabela(tabela);
    QString r;
    // Foreign keys are created only on PostgreSQL.
    if (!t || m_tipoBanco != BD_PostgreSQL) return r;
    for (const TTabelasFK &fk : t->TabelasPai) {
        // A relation not marked for a constraint, or one without a name or fields, is skipped.
        if (!fk.CriaConstraint || fk.NomeConstraint.isEmpty() || fk.CamposFK.isEmpty()) continue;
        TQuery q(m_db);
        q.SetText("SELECT COUNT(*) AS QT FROM pg_constraint WHERE Upper(CONNAME) = :NOME_FK ");
        q.ParamByName("NOME_FK", fk.NomeConstraint.toUpper());
        q.Open();
        // A constraint already present under the same name, compared in upper case, is not made
        // again.
        if (q.AsInteger("QT") > 0) continue;
        QStringList locais, refs;
        for (const TCamposFK2 &p : fk.CamposFK) {
            locais << p.Campo;
            refs << p.CampoRef;
        }
        // Each constraint ends with a newline, and ReestruturaBase splits on newlines to run each
        // one on its own. Being deferred, the check waits until commit.
        r += "ALTER TABLE " + t->NomeTabela + " ADD CONSTRAINT " + fk.NomeConstraint + " FOREIGN KEY ( " +
             locais.join(", ") + " ) " + " REFERENCES " + fk.Tabela + " ( " + refs.join(", ") + " ) " +
             " ON DELETE NO ACTION " + " ON UPDATE NO ACTION " + " DEFERRABLE " + " INITIALLY DEFERRED " + " ; " + "\n";
    }
    return r;
}

// ---- PostgreSQL sequences ----

QString TReestruturaBase::MontaSqlCriarSequence(const TSequence &s) const {
    // A maximum of zero or less is taken as no limit, which here means the largest qint64.
    const qint64 maximo = s.ValorMaximo > 0 ? s.ValorMaximo : std::numeric_limits<qint64>::max();
    QString r = "CREATE SEQUENCE " + s.NomeSequence + "   INCREMENT  " + QString::number(s.Incremento) +
                "  MINVALUE  " + QString::number(s.ValorMinimo) + "  MAXVALUE " + QString::number(maximo) +
                "   START  " + QString::number(s.ValorInicial) + "   CACHE " + QString::number(s.Cache) + ";";
    // The column default is added only when the sequence names a table and ValorPadrao is set.
    if (!s.Tabela.isEmpty() && s.ValorPadrao)
        r += " ALTER TABLE " + s.Tabela + " ALTER COLUMN " + s.Campo + " SET DEFAULT nextval( '" + s.NomeSequence +
             "'::regclass);";
    return r;
}

// A sequence the dictionary has and SEQUENCETABELA lacks.
bool TReestruturaBase::verificaSequenceAdicionada() {
    // Without SEQUENCETABELA this reports nothing missing, so Compara leaves that row as OK.
    if (!existeTabela("SEQUENCETABELA")) return false;
    for (int i = 0; i < m_dic->GetQtSequence(); ++i)
        if (!ExisteRegistro("SEQUENCETABELA", "ST_NOME", m_dic->GetpFSequence(i).NomeSequence, m_db)) return true;
    return false;
}

void TReestruturaBase::CriaTodasSequence() {
    const bool registro = existeTabela("SEQUENCETABELA");
    for (int i = 0; i < m_dic->GetQtSequence(); ++i) {
        const TSequence s = m_dic->GetpFSequence(i);
        // Each sequence has a transaction of its own. An error is logged and rolled back, and the
        // loop moves on to the next sequence without clearing Sucesso.
        try {
            m_db->StartTransaction();
            TQuery q(m_db);
            if (registro) {
                // A sequence already registered is skipped entirely, without checking whether it
                // exists in the catalogue.
                if (ExisteRegistro("SEQUENCETABELA", "ST_NOME", s.NomeSequence, m_db)) {
                    m_db->Commit();
                    continue;
                }
                q.SetText("INSERT INTO SEQUENCETABELA(ST_NOME, ST_TABELA, ST_CAMPO ) VALUES (:ST_NOME, :ST_TABELA, :ST_CAMPO )");
                q.ParamByName("ST_NOME", s.NomeSequence);
                q.ParamByName("ST_TABELA", s.Tabela);
                q.ParamByName("ST_CAMPO", s.Campo);
                q.ExecSQL();
            }
            // The catalogue keeps unquoted names in lower case.
            q.SetText("SELECT  C.RELNAME FROM PG_CLASS C WHERE C.RELKIND = 'S' AND C.RELNAME = :RELNAME");
            q.ParamByName("RELNAME", s.NomeSequence.toLower());
            q.Open();
            const bool existe = !q.Eof();
            q.Close();
            // Splitting on ';' runs the CREATE and the optional ALTER as two separate statements.
            if (!existe)
                for (const QString &sql : MontaSqlCriarSequence(s).split(';', Qt::SkipEmptyParts))
                    if (!sql.trimmed().isEmpty()) exec(sql);
            m_db->Commit();
        } catch (const Exception &e) {
            log(e.Message());
            if (m_db->InTransaction()) m_db->Rollback();
        }
    }
}

// Each sequence that feeds a one-column primary key in "public" goes to the
// column's maximum.
void TReestruturaBase::AtualizaUltimoVlrSequence() {
    QStringList comandos;
    try {
        TQuery q(m_db);
        // A database without sequences has nothing to set, and the catalogue
        // join below is dear on a connection that has not read it yet.
        q.SetText("SELECT 1 AS HA FROM PG_CLASS WHERE RELKIND = 'S' LIMIT 1");
        q.Open();
        // Returning here skips the expensive catalogue query below. The cost is given in the
        // existing note above it.
        if (q.Eof()) return;
        q.Close();
        q.SQL.clear();
        // The query yields one complete "SELECT setval(...)" text per column. It keeps only
        // primary keys with exactly one column (indkey[1] IS NULL) in schema public whose default
        // calls nextval. The replace chain reduces the default expression to the bare sequence
        // name.
        q.SQL << "SELECT 'SELECT setval(''' || n.nspname || '.' || replace(replace(replace(replace(replace(replace(replace(replace( "
              << " pg_get_expr(a.adbin, a.adrelid),'(',''),')',''),'::',''),'textregclass',''),'nextval',''),'regclass',''),'''',''),n.nspname||'.','')||''', "
              << " (SELECT MAX('||ab.attname||') FROM '||n.nspname|| '.'||c.relname||'),true);' as seqname "
              << " FROM pg_class c  "
              << " JOIN pg_attrdef a ON c.oid=a.adrelid "
              << " JOIN pg_namespace n ON c.relnamespace = n.oid AND n.nspname NOT LIKE 'pg_%' "
              << " JOIN pg_index i ON i.indrelid=c.oid AND i.indisprimary='t' "
              << " JOIN pg_attribute ab ON ab.attrelid=c.oid AND ab.attisdropped='f' AND ab.atthasdef='t' AND i.indkey[0]=ab.attnum AND i.indkey[1] IS NULL AND a.adnum = ab.attnum "
              << "  Where pg_get_expr(a.adbin, a.adrelid) like 'nextval%' and n.nspname  = 'public' ";
        q.Open();
        for (; !q.Eof(); q.Next()) comandos << q.AsString("seqname");
    } catch (const Exception &e) {
        log(e.Message());
        return;
    }
    // Each generated statement runs in its own transaction, so one failing sequence does not stop
    // the others.
    for (const QString &c : std::as_const(comandos))
        executaSozinho(m_db, c, [this](const Exception &e) { log(e.Message()); });
}

// ---- The run ----

void TReestruturaBase::incluiIndices(const QString &tabela) {
    const TTabelas *t = this->tabela(tabela);
    if (!t) return;
    // A newly created table queues all its dictionary indexes, whether or not they are registered.
    for (const TTabIndices &ind : t->Indices) Cds_IndicesTabela << linhaIndice(*t, ind);
}

// Creates the index rows' indexes and registers them in INDEXTABELA.
void TReestruturaBase::criaIndicesPendentes() {
    // Without INDEXTABELA no index is created, because none could be registered.
    if (!existeTabela("INDEXTABELA")) return;
    for (TLinhaIndice &l : Cds_IndicesTabela) {
        const TTabelas *t = this->tabela(l.NomeTabela);
        if (!t) continue;
        for (int i = 0; i < t->Indices.size(); ++i) {
            // The queued row is matched to the dictionary index by name.
            if (t->Indices[i].NomeIndice != l.nameIndice) continue;
            const QString sql = MontaSQLIndiceSecundario(l.NomeTabela, i);
            if (sql.isEmpty()) continue;
            status("Criando índices na tabela " + l.NomeTabela);
            // An index already registered is marked OK and not created again.
            if (ExisteRegistro("INDEXTABELA", "INDX_NOME", l.nameIndice, m_db)) {
                l.log = QStringLiteral("Índice já existe. OK");
                continue;
            }
            try {
                if (!m_db->InTransaction()) m_db->StartTransaction();
                // The index and its INDEXTABELA row are committed together, so an index is never
                // registered without being created.
                exec(sql);
                TQuery q(m_db);
                q.SetText("INSERT INTO INDEXTABELA (INDX_TABELA, INDX_NOME) VALUES (:INDX_TABELA, :INDX_NOME) ");
                q.ParamByName("INDX_TABELA", l.NomeTabela);
                q.ParamByName("INDX_NOME", l.nameIndice);
                q.ExecSQL();
                m_db->Commit();
                l.log += QStringLiteral("ok ,");
            } catch (const Exception &e) {
                if (m_db->InTransaction()) m_db->Rollback();
                l.log = "Erro ao criar índice " + l.nameIndice;
                log(l.log);
                log(e.Message());
                // A failed index makes the run unsuccessful, and the remaining indexes are still
                // attempted.
                Sucesso = false;
            }
        }
    }
}

void TReestruturaBase::ReestruturaBaseIndices(bool criaPrimarias) {
    QStringList falhas;
    int pos = 0;
    for (const TLinhaIndice &l : std::as_const(Cds_IndicesTabela)) {
        ProcessaEventos();
        // There is one row per index, so a table with several indexes is visited, and its
        // constraint attempted, several times.
        if (avisos.Progresso) avisos.Progresso(++pos, int(Cds_IndicesTabela.size()));
        const QString pk = MontaSQLConstraint(l.NomeTabela);
        if (criaPrimarias && !pk.isEmpty()) {
            try {
                exec(pk);
            } catch (const Exception &) {
                // Failed primary key statements are collected rather than stopping the loop.
                falhas << pk;
            }
        }
    }
    criaIndicesPendentes();
    if (!falhas.isEmpty()) {
        QFile f(AppPaths::file(QStringLiteral("LOGERROPK.INI")));
        // The file is rewritten only when something failed, with one statement per CRLF line.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write((falhas.join("\r\n") + "\r\n").toUtf8());
    }
}

// Indexes (or primary keys) of one table in a schema, from the catalogue.
static QStringList indicesCatalogo(TConexao *db, const QString &tabela, const QString &schema, bool primarios) {
    // With primarios set, the query lists a table's primary key indexes. Otherwise it lists
    // non-primary indexes that back no constraint, which the left join finding no conname leaves
    // behind.
    TQuery q(db);
    q.SQL << "SELECT PIX.INDEXNAME FROM PG_INDEXES PIX"
          << " JOIN PG_NAMESPACE PNS ON PNS.NSPNAME = PIX.SCHEMANAME"
          << " JOIN PG_CLASS PCL ON PCL.RELNAME = PIX.INDEXNAME AND PCL.RELNAMESPACE = PNS.OID"
          << " JOIN PG_INDEX PIN ON PIN.INDEXRELID = PCL.OID";
    if (primarios) {
        q.SQL << " WHERE UPPER(PIX.TABLENAME) = :TABELA  AND PIN.INDISPRIMARY = 't' AND SCHEMANAME = :SCHEMANAME ";
    } else {
        q.SQL << " LEFT JOIN PG_CONSTRAINT ON PG_CONSTRAINT.CONINDID = PCL.OID"
              << " WHERE UPPER(PIX.TABLENAME) = :TABELA  AND PIN.INDISPRIMARY = 'f' AND SCHEMANAME = :SCHEMANAME AND "
                 "PG_CONSTRAINT.conname IS NULL ";
    }
    q.ParamByName("TABELA", tabela.toUpper());
    q.ParamByName("SCHEMANAME", schema);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) r << q.Field(0).toString();
    return r;
}

void TReestruturaBase::ExcluiIndices(const QString &schema) {
    // An empty schema does nothing.
    if (schema.isEmpty()) return;
    status(QStringLiteral("Aguarde... Excluindo Índices."));
    status(QStringLiteral("Excluindo Índices! Aguarde alguns minutos."));
    // The registry is emptied before the drops. If that fails, a warning is shown and no index is
    // dropped.
    if (!executaSozinho(m_db, QStringLiteral(" DELETE FROM INDEXTABELA"))) {
        prompt().warning(QStringLiteral("Favor reestruturar base !"));
        return;
    }
    int pos = 0;
    const int n = int(Cds_IndicesTabela.size());
    for (const TLinhaIndice &l : std::as_const(Cds_IndicesTabela)) {
        ProcessaEventos();
        for (const QString &ind : indicesCatalogo(m_db, l.NomeTabela, schema, false))
            executaSozinho(m_db, "DROP INDEX \"" + QString(ind).replace('"', "\"\"") + "\"");
        if (avisos.Progresso) avisos.Progresso(++pos, n);
    }
}

void TReestruturaBase::ExcluiPrimarys(const QString &schema) {
    if (schema.isEmpty()) return;
    status(QStringLiteral("Aguarde... Excluindo Primarys."));
    status(QStringLiteral("Excluindo Primarys! Aguarde alguns minutos."));
    int pos = 0;
    const int n = int(cdsEstrutura.size());
    for (const TLinhaEstrutura &r : std::as_const(cdsEstrutura)) {
        ProcessaEventos();
        for (const QString &ind : indicesCatalogo(m_db, r.NomeTabela, schema, true))
            executaSozinho(m_db, "ALTER TABLE  " + r.NomeTabela + " DROP CONSTRAINT " + ind + " cascade;");
        if (avisos.Progresso) avisos.Progresso(++pos, n);
    }
}

// A table that fails leaves its lines in the log.
void TReestruturaBase::logFalha(const QString &tabela, const Exception &e) {
    log("*** " + tabela + "****");
    log(e.Message());
    log(QString());
    // Any logged table failure makes the whole run unsuccessful.
    Sucesso = false;
}

// Created tables wait for the next commit; when it (or a rollback) loses them,
// their rows go back to "not found".
void TReestruturaBase::desfazPendentes(const Exception &e) {
    for (const QString &nome : voltaPendentes()) logFalha(nome, e);
}

// The uncommitted created tables' rows go back to what they were; gives their names.
QStringList TReestruturaBase::voltaPendentes() {
    QStringList nomes;
    // Each pending entry pairs a row index of cdsEstrutura with the row as it was before its table
    // was created.
    for (const auto &[k, antes] : std::as_const(m_pendentes)) {
        const QString nome = cdsEstrutura[k].NomeTabela;
        cdsEstrutura[k] = antes;
        m_tabelasBanco.remove(nome.toUpper());
        // The table's queued indexes are removed too, so criaIndicesPendentes does not try tables
        // that are no longer there.
        Cds_IndicesTabela.removeIf([&](const TLinhaIndice &l) { return l.NomeTabela == nome; });
        m_criadas.removeAll(k);
        nomes << nome;
    }
    m_pendentes.clear();
    return nomes;
}

void TReestruturaBase::desfaz(const Exception &e) {
    if (m_db->InTransaction()) {
        try {
            // A failing rollback is swallowed, so the restore below always runs.
            m_db->Rollback();
        } catch (const Exception &) {
        }
    }
    desfazPendentes(e);
}

void TReestruturaBase::confirma() {
    // Without an open transaction there is nothing to commit, and pending rows are kept.
    if (!m_db->InTransaction()) return;
    try {
        m_db->Commit();
        // Only a successful commit makes the created tables final.
        m_pendentes.clear();
    } catch (const Exception &e) {
        // A failed commit loses the created tables, so their rows go back to "not found" and are
        // logged as failures.
        desfaz(e);
    }
}

bool TReestruturaBase::ReestruturaBase() {
    // Every run starts with an empty log and the result marked as successful.
    Log.clear();
    Executado = false;
    Sucesso = true;
    m_pendentes.clear();
    m_criadas.clear();
    // Where DDL is transactional, the created tables share one transaction
    // and the run pays one commit instead of one per table. They go in
    // without savepoints (two round trips each) until one fails; then the
    // uncommitted stretch is rolled back and made again with a savepoint per
    // table, so the failing table is undone alone.
    const bool umaTransacao = m_db->Dialeto().ddlTransacional();
    bool comPonto = m_db->InTransaction();   // a transaction of the caller is never rolled back here
    static const QString kPonto = QStringLiteral("RB_TABELA");
    const int n = int(cdsEstrutura.size());
    int anunciadas = 0, contadas = 0;   // a stretch made again is not shown twice
    if (avisos.Progresso) avisos.Progresso(0, n);
    for (int i = 0; i < n; ++i) {
        TLinhaEstrutura &r = cdsEstrutura[i];
        // After a rewind, i is below anunciadas, so the status line is not shown twice.
        if (i >= anunciadas) {
            status("Criando/Reestruturando " + r.NomeTabela);
            anunciadas = i + 1;
        }
        ProcessaEventos();
        bool noPonto = false;
        bool semPonto = false;
        try {
            if (r.StatusTabela == kEncontrada && (r.StatusEstrutura == kDiferente || r.StatusEstrutura == kDifAdv)) {
                // Pending created tables are committed first, so changes to an existing table run
                // in a transaction of their own.
                confirma();
                if (existeTabela(r.NomeTabela)) {
                    m_db->StartTransaction();
                    const QStringList alterar = MontaSQLAlterar(r.NomeTabela);
                    for (const QString &s : alterar)
                        if (s.trimmed() != "''") exec(s);
                    QStringList ajustes;
                    for (const QString &s : MontaSqlAumentaTamanhoCampo(r.NomeTabela, &ajustes)) exec(s);
                    m_db->Commit();
                    // Data changes see the new column type only once it is committed.
                    if (!ajustes.isEmpty()) {
                        m_db->StartTransaction();
                        for (const QString &s : ajustes) exec(s);
                        m_db->Commit();
                    }
                }
                // The row is marked OK even when the table has vanished since Compara.
                r.StatusEstrutura = kOk;
            } else if (r.StatusTabela == kNaoEncontrada) {
                const TTabelas *t = tabela(r.NomeTabela);
                // A dictionary table without fields stays "not found" and is not created.
                if (t && !t->Campos.isEmpty()) {
                    const TLinhaEstrutura antes = r;
                    if (umaTransacao) {
                        if (!m_db->InTransaction()) m_db->StartTransaction();
                        // comPonto is true when the caller already held a transaction, or after a
                        // failure has forced the rewind below.
                        if (comPonto) {
                            m_db->Savepoint(kPonto);
                            noPonto = true;
                        } else {
                            semPonto = true;
                        }
                        CriaTabela(r.NomeTabela);
                        if (noPonto) m_db->ReleaseSavepoint(kPonto);
                        // The flags are cleared once the table exists, so a later exception in
                        // this pass is not treated as a failed creation.
                        noPonto = semPonto = false;
                        m_pendentes << qMakePair(i, antes);
                    } else {
                        // Where DDL is not transactional, each table is created and committed
                        // alone.
                        m_db->StartTransaction();
                        CriaTabela(r.NomeTabela);
                        m_db->Commit();
                    }
                    // A table lost by a later rollback goes back to "not found".
                    m_tabelasBanco.insert(r.NomeTabela.toUpper());
                    m_criadas << i;
                    r.StatusTabela = kEncontrada;
                    r.StatusEstrutura = kOk;
                    r.criarindices = "S";
                    incluiIndices(r.NomeTabela);
                }
            }
        } catch (const Exception &e) {
            if (semPonto) {
                // The whole uncommitted stretch is lost with the transaction:
                // back to its first table, now with savepoints.
                const int inicio = m_pendentes.isEmpty() ? i : m_pendentes.first().first;
                try {
                    if (m_db->InTransaction()) m_db->Rollback();
                } catch (const Exception &) {
                }
                voltaPendentes();
                // From here to the end of the run, every creation gets its own savepoint.
                comPonto = true;
                i = inicio - 1;
                continue;
            }
            bool desfeito = false;
            // With a savepoint only this table is undone. If that fails, desfaz rolls back the
            // whole transaction and every pending table.
            if (noPonto) {
                try {
                    m_db->RollbackToSavepoint(kPonto);
                    m_db->ReleaseSavepoint(kPonto);
                    desfeito = true;
                } catch (const Exception &) {
                }
            }
            if (!desfeito) desfaz(e);
            logFalha(r.NomeTabela, e);
        }
        // The progress is shown only for rows not counted before, so a replayed stretch does not
        // move it backwards.
        if (avisos.Progresso && i >= contadas) avisos.Progresso(i + 1, n);
        contadas = std::max(contadas, i + 1);
    }
    // This final commit makes the last stretch of created tables permanent, or sends their rows
    // back to "not found".
    confirma();
    // Rows of the tables created now, once their creation is committed (an
    // engine may not see a table in the transaction that created it).
    if (FPreencheTabelasCriadas)
        for (const int i : std::as_const(m_criadas)) {
            const TLinhaEstrutura &r = cdsEstrutura.at(i);
            // A created table that a later rollback lost is not filled.
            if (r.StatusTabela != kEncontrada) continue;
            try {
                // Each table is filled in its own transaction, so one failing fill leaves the
                // others intact.
                m_db->StartTransaction();
                PreencheTabelaCriada(r.NomeTabela);
                m_db->Commit();
            } catch (const Exception &e) {
                desfaz(e);
                logFalha(r.NomeTabela, e);
            }
        }
    m_criadas.clear();
    // On PostgreSQL, sequences and their values come next, then the foreign keys, one statement at
    // a time. These failures are logged but do not clear Sucesso.
    if (m_tipoBanco == BD_PostgreSQL) {
        CriaTodasSequence();
        AtualizaUltimoVlrSequence();
        for (const TLinhaEstrutura &r : std::as_const(cdsEstrutura)) {
            const QString fks = CriaContraintForeinKey(r.NomeTabela);
            for (const QString &s : fks.split('\n', Qt::SkipEmptyParts))
                executaSozinho(m_db, s, [&](const Exception &e) {
                    log(e.Message());
                    if (g_registroErro) g_registroErro(e, r.NomeTabela + " - Erro criando foreinkey no banco");
                });
        }
    }
    // Indexes come last, once every table, including the ones created in this run, is committed.
    criaIndicesPendentes();
    // Executado tells the window hook that this run went through to the end.
    Executado = true;
    status(QString::fromUtf8(Sucesso ? MsgSucesso : MsgFalha));
    return Sucesso;
}
