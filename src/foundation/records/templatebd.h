#pragma once
#include "dadosobj.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Exception;
class TProcurarBD;

// One declared detail table of a data-access object.
struct pTabelaDetalhe {
    QString Tabela;           // upper case
    QString CampoSequencia;   // highest loaded value is tracked; may be empty
    int UltimaSequencia = 0;
    QString OrderBy;
    QString Condicao;         // system-built text
};

// One column of a detail grid's current row (the grid keeps DBINDEX, the
// position of the row's object in the master's detail list).
struct TColunaGrade {
    QString Nome;
    QVariant Valor;
    bool Calculado = false;
    bool Memo = false;
};
using TLinhaGrade = QList<TColunaGrade>;

// Statement texts generated from the dictionary, as the lines the
// data-access object runs. Pure functions, so they can be compared as text.
namespace SqlTemplate {
QStringList Inserir(const TDicionarioClass &dic, const QString &tabela);
// One INSERT of `linhas` rows (VALUES (...), (...)); row r binds each
// column as ParametroLinha(coluna, r).
QStringList InserirLinhas(const TDicionarioClass &dic, const QString &tabela, int linhas);
QString ParametroLinha(const QString &coluna, int linha);
// comVersao: the update also requires the row's old BD_INTREF
// (":BD_INTREF_ANTERIOR"), so a concurrent save between check and write
// changes no row.
QStringList Alterar(const TDicionarioClass &dic, const QString &tabela, bool comVersao = false);
// The update of a row read before: only the columns alteradas are written,
// and the row must still hold, in each of guardadas, the value read
// (":<column>_ANTERIOR"; IS NULL for those in nulas; a float column within
// half its last stored decimal).
QStringList AlterarGuardado(const TDicionarioClass &dic, const QString &tabela, const QStringList &alteradas,
                            const QStringList &guardadas, const QStringList &nulas);
// The condition that a row still holds in coluna the value read, bound as
// :parametro: for a value read empty (nulo, see LidoVazio) IS NULL, or for
// a text column NULL or ''; a float column within half its last stored
// decimal; any other by equality.
QString CondicaoLido(const TDicionarioClass &dic, const QString &tabela, const QString &coluna, bool nulo,
                     const QString &parametro);
// A value read that the guard takes as empty: null, or an empty text (the
// program keeps no difference between the two, and reads may not either).
bool LidoVazio(TTypeCampo tipo, const QVariant &v);
// Firebird compares no BLOB with "=": memo and blob columns guard nothing.
bool ComparavelNoWhere(TTypeCampo t);
QStringList Deletar(const TDicionarioClass &dic, const QString &tabela, bool comVersao = false);
QStringList ChaveJaExiste(const TDicionarioClass &dic, const QString &tabela);
QStringList IntegridadeRegistro(const TDicionarioClass &dic, const QString &tabela, bool comVersao);
// The stored row of a record, by its key.
QStringList Recarregar(const TDicionarioClass &dic, const QString &tabela);
// The stored protocol of a record, by its key; empty when the table has
// no protocol column outside its key.
QStringList ProtocoloGuardado(const TDicionarioClass &dic, const QString &tabela);
// Empty when the relation pairs none of the table's key columns.
QStringList IntegridadeReferencial(const TDicionarioClass &dic, const QString &tabela, const TTabelasFK &filha);
QStringList BuscarDetalhe(const TDicionarioClass &dic, const QString &mestre, const pTabelaDetalhe &det);
bool EhChave(TTipoIndice t);
bool TemVersao(const TDicionarioClass &dic, const QString &tabela);   // has a BD_INTREF column
bool ehVersao(const QString &nome);   // BD_INTREF, in any case
// The SET of a statement that changes rows of a table with BD_INTREF outside
// the record objects (a send's stamp, a lot number): the row's counter goes
// on by the objects' own rule, so a save of the row read before is refused.
QString AvancaVersao();
}

// What a save or a delete came to, known once its transaction has ended:
// the messages for the user go with it, to be shown then.
struct TResultadoGravacao {
    enum Estado { Gravado, Recusado, Falhou };
    struct TMensagem {
        bool aviso;      // a warning box (a failure), else an information box (a refused check)
        QString texto;
    };
    Estado estado = Gravado;
    QList<TMensagem> mensagens;
    // A new master record's key was already stored (a generated key may take the next one).
    bool chaveMestreExiste = false;
    // A change found its row changed by another user (its update matched no row).
    bool jaAlterado = false;
    bool Ok() const { return estado == Gravado; }
};
// A delivered declaration is changed: the protocol rows carrying protocolo
// are marked outdated, so its month is sent again. The rows marked.
int DesatualizaProtocolo(const QString &protocolo, TConexao *db);
// What a changed row of a delivered declaration keeps as its protocol: not
// empty, so a later change asks again, and no delivery's.
inline const QString ProtocoloAlterado = QStringLiteral(".");
// The protocol a delivery stamped (not empty, not the mark of a change).
bool ProtocoloEntregue(const QString &protocolo);
// A stored row changed by a statement of its own (an import's update), in
// the writer's transaction: when it carries the protocol of a month's
// delivery (one with protocol rows), that protocol is outdated and the row
// takes ProtocoloAlterado. chave: the columns and values that find the row.
// True when it did.
bool DesatualizaEntregue(TConexao *db, const QString &tabela, const QList<std::pair<QString, QVariant>> &chave,
                         const TDicionarioClass *dic);

// Shows the messages of an outcome, in order.
void MostraResultado(const TResultadoGravacao &r);

// The data-access object of a register or document window: one master
// table, optional detail tables, the master record objects in FLista, and
// every statement generated from the dictionary.
class TTemplateBD {
public:
    // db / dic: the main connection and DicionarioPadrao() when null.
    explicit TTemplateBD(const QString &nomeTabela, TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);
    virtual ~TTemplateBD();
    TTemplateBD(const TTemplateBD &) = delete;
    TTemplateBD &operator=(const TTemplateBD &) = delete;

    QString FNomeTabela;
    TDadosList FLista;
    int FIndex = -1;
    int FIndexDetalhe = -1;
    QList<pTabelaDetalhe> FDetalhes;
    TQuery FQuery;
    std::unique_ptr<TProcurarBD> FProcurarBD;
    quint8 FTipoGeraAutoInc = 2;
    QString FCampoAutoInc;
    QString FTabelaIntegridade;
    // A change of a delivered row outdates its delivery (its protocol
    // becomes ProtocoloAlterado, its protocol row 'N'); off where a
    // confirmed change keeps the row's protocol (the yearly information).
    bool FDesatualizaEntregue = true;

    TConexao *Database() const { return m_db; }
    const TDicionarioClass &Dicionario() const { return *m_dic; }

    void SetTipoGeraAutoInc(quint8 modo, const QString &campo) { FTipoGeraAutoInc = modo; FCampoAutoInc = campo; }
    void AdicionaTabelaDetalhe(const QString &tabela, const QString &campoSequencia = QString(),
                               const QString &orderBy = QString(), const QString &condicao = QString());
    int getQtdDetalhes() const { return int(FDetalhes.size()) - 1; }
    QString GetNomeTabelaMestre() const;
    int GetAutoIncDetalhe(int posicao);
    TDadosObj *Mestre(int i) const { return FLista.GetObject(i); }

    // Subclass operations. The defaults work on the master's detail lists
    // with the objects NovoMestre/NovoDetalhe create.
    virtual bool GravarDadosDetalhes(int indiceMestre);
    virtual void LimpaObjetosDetalhe(int indiceMestre, const QString &tabela);
    virtual int PreparaReceberDados();
    virtual TDadosObj *PreparaReceberDetalhe(int indiceMestre, const QString &tabela);
    virtual bool ExcluirDadosDetalhe(int indiceMestre);
    virtual std::unique_ptr<TDadosObj> NovoMestre() { return std::make_unique<TDadosObj>(); }
    virtual std::unique_ptr<TDadosObj> NovoDetalhe(const QString &) { return std::make_unique<TDadosObj>(); }

    // One generated statement each. Alterar/Deletar return the rows changed.
    // Alterar with comVersao, of a record read or written before, writes only
    // the columns changed since and finds the row by what was read (its
    // version, or the values of the columns it writes): 0 when another user
    // changed it meanwhile.
    void Inserir(const QString &tabela, TDadosObj &obj);
    // The rows of `pendentes` (all new, their keys checked by the table's
    // primary key) in as few statements as the engine allows; false when it
    // takes one per row (the caller's loop).
    bool insereLinhas(TDadosList &lista, const QString &tabela, const std::vector<int> &pendentes);
    int Alterar(const QString &tabela, TDadosObj &obj, bool comVersao = false);
    int Deletar(const QString &tabela, TDadosObj &obj, bool comVersao = false);
    void AdicionaParametro(TQuery &q, const QString &coluna, TDadosObj &obj, TTypeCampo tipo);

    // Loading. condicao is system-built text; its values go in params.
    bool Consultar(const QString &campo, const QVariant &valor, const QString &condicao = QString(),
                   const QString &join = QString(), const QVariantMap &params = {});
    bool Consultar_Form(const QString &condicao = QString(), const QString &join = QString(), bool naoAbre = false,
                        const QVariantMap &params = {});
    void BuscarDadosDetalhe(int indiceMestre);

    // Saving and deleting. Grava and Exclui show nothing and raise nothing
    // the database says: their outcome comes back after the transaction ended.
    // One that fails leaves the records in memory as they were before it.
    TResultadoGravacao Grava(bool comTransacao = true);
    // The save of a window: envia copies the screen into master record
    // indice (a new one when -1) and its detail lists before the writes, so
    // a failure undoes the copy as well. What envia raises fails the save
    // with its message. confere, when given, runs first inside the save's
    // transaction (the reads the save's rules need, one unit of work with its
    // writes) and asks nothing: false refuses the save, nothing sent or
    // written, with no message of the save's own.
    TResultadoGravacao Grava(int indice, const std::function<void()> &envia,
                             const std::function<bool()> &confere = {});
    // marca marks what goes (master record indice and its details) once the
    // records are kept, so a refused or failed delete unmarks them as well.
    // What marca raises fails the delete with its message.
    TResultadoGravacao Exclui(int indice = -1, const std::function<void()> &marca = {});
    // The same, showing the outcome's messages; a failure then aborts (EAbort).
    bool Gravar(bool comTransacao = true);
    bool Excluir(int indice = -1, const std::function<void()> &marca = {});
    // Reads master record i again as stored, with its details. False when
    // its row is gone: the record leaves the list.
    bool Recarrega(int indice);
    // What the user typed into a master record that a save refused as
    // crossed did not write: its columns changed from what was read, and its
    // detail rows added, changed or removed.
    struct TDigitado {
        struct TColuna {
            QString nome;
            QVariant valor;
        };
        struct TLinha {
            TTipoAcao status = ta_Alterando;
            QList<TColuna> chave, valores;
        };
        QList<TColuna> mestre;
        QList<std::pair<QString, QList<TLinha>>> detalhes;   // by detail table
        bool vazio() const;
    };
    // envia copies the screen into master record indice as a save would;
    // what it typed is taken and the record goes back as it was.
    TDigitado Digitado(int indice, const std::function<void()> &envia);
    // The typed values laid over master record indice as stored now (read
    // again): the columns take them, a changed or removed detail row is found
    // by its key, an added one (or a changed one gone meanwhile) is added.
    void Retoma(int indice, const TDigitado &d);
    // One line per typed value, named as the user knows it.
    QStringList DescreveDigitado(const TDigitado &d) const;
    // The stored row of a master record differs from the one it read only in
    // a send's stamp (a delivery's protocol and the version): a save may take it.
    bool SoCarimboDeEnvio(const TDadosObj &obj);
    bool GravarDados(TDadosList &lista, const QString &tabela, bool comDetalhes);
    bool ExcluirDados(TDadosList &lista, const QString &tabela, bool comDetalhes);
    bool ChaveJaExsite(const QString &tabela, TDadosObj &obj);
    bool chaveConferidaPeloBanco(const TDadosList &lista, const QString &tabela) const;
    bool VerificaIntegridadeRegistro(const QString &tabela, TDadosObj &obj);
    bool VerificaIntegridadeReferencial(const QString &tabela, TDadosObj &obj);

    // Detail grid operations; the row's DBINDEX is set by AdicionaObjetoDetalhe.
    // A value its column cannot hold raises, naming the value and the field.
    // A changed row whose key was edited is not applied: during a save its
    // warning joins the save's outcome.
    void AdicionaObjetoDetalhe(const QString &tabela, int indiceMestre, TLinhaGrade &linha);
    void AlteraObjetoDetalhe(const QString &tabela, TDadosList &lista, const TLinhaGrade &linha);
    void ExcluiObjetoDetalhe(const QString &tabela, TDadosList &lista, const TLinhaGrade &linha);
    // Writes an error-log row (no message box), with the exception when one
    // caused it; the connection module sets it at start-up. Unset, the text
    // goes to the SQL trace.
    using RegistroErroFn = std::function<void(const Exception *e, const QString &mensagem)>;
    static void SetRegistroErro(RegistroErroFn fn);

    // The report parameters of a record: each column of the table it holds.
    QList<TParametros> ParametrosRel(const TDadosObj &obj, const QString &tabela) const;
    static QString TypeCampoToStr(TTypeCampo tipo) { return TDicionarioClass::GetTypeCampo(tipo); }

protected:
    // Whether a save or delete is running (its checks and writes).
    bool Gravando() const { return m_guardando; }
    // A save or delete has ended, whatever its outcome.
    virtual void gravacaoTerminada() {}
    // The index of the first master object whose key columns equal the row's.
    template <class Row> int verificaDados(const Row &valorDe);
    // Copies the current row (already checked) into the object.
    void copiaLinha(const class TResultadoProcura &r, TDadosObj &obj);
    // Keeps the row just copied into the object as read (names and values of
    // its columns); the table's columns the read did not bring are kept as not read.
    void guardaLido(TDadosObj &obj, const QString &tabela, int n, const std::function<QString(int)> &nome,
                    const std::function<QVariant(int)> &valor) const;
    // Warns and aborts when a value of the current row doesn't fit a master object.
    void exigeLinhaMestre(const class TResultadoProcura &r);

private:
    // The records as they were before a save or delete: the lists it may
    // change, the objects' values, and the objects it took out of their lists.
    struct Instantaneo;
    // indice: a master record the save will change whatever its state now.
    void tiraInstantaneo(int indice);
    void restaura();
    TResultadoGravacao grava(bool comTransacao, int indice, const std::function<void()> *envia,
                             const std::function<bool()> *confere = nullptr);
    void descarta(TDadosList &lista, int i);
    // The statement of that key (generated once), on the query that runs it.
    TQuery &preparaSql(const QString &chave, const std::function<QStringList()> &gera);
    void terminaGravacao();
    int alteraLido(const QString &tabela, const TTabelas &t, TDadosObj &obj);
    // A change of a stored row that carries the protocol of a month's
    // delivery: inside the save, the protocol is marked outdated and the row
    // keeps the mark of a change, whatever path sent it.
    void desatualizaEntregue(const QString &tabela, TDadosObj &obj);
    bool mudou(const QString &tabela, const TDadosObj &obj) const;
    bool detalheMudou(const TDadosObj &obj) const;
    bool semMudanca(const QString &tabela, const TDadosObj &obj) const;
    struct TCarimbo {
        QVariant protocolo, versao;
    };
    std::optional<TCarimbo> carimbo(const QString &tabela, const TDadosObj &obj);
    bool adotaCarimbo(const QString &tabela, TDadosObj &obj);
    // A save or delete that raised (its guard has rolled the writes back):
    // the warning (none for an abort) joins the outcome.
    void falha(const Exception &e, const QString &mensagem);
    // A check refused a record: the message joins the outcome.
    void recusa(const QString &mensagem);
    void recusaChave(const TDadosList &lista, const QString &tabela);
    struct Recusa;

    TConexao *m_db;
    const TDicionarioClass *m_dic;
    std::unique_ptr<TDicionarioClass> m_dicVazio;
    std::unique_ptr<Instantaneo> m_instantaneo;   // of the save or delete under way
    bool m_guardando = false;
    bool m_desfazTudo = false;   // the save under way undoes everything on a refusal
    bool m_mestreNovo = false;   // its details belong to a master it inserted
    TResultadoGravacao m_resultado;   // of the save or delete under way
    std::map<QString, std::unique_ptr<TQuery>> m_preparados;
    std::map<QString, QStringList> m_linhas;
    // The parameter names of each several-row INSERT, row after row.
    std::map<QString, QStringList> m_parametrosLinhas;
};

// Messages.
namespace MsgTemplate {
inline const QString FalhaGravacao = QStringLiteral("Falha na gravação do registro\r\n");
inline const QString FalhaLeitura = QStringLiteral("Falha na leitura do registro\r\n");
inline const QString ErroExcluir = QStringLiteral("Erro ao excluir registro\r\n");
inline const QString JaAlterado = QStringLiteral("Registro já alterado por outro usuário");
inline const QString Integridade = QStringLiteral("Impossível excluir registro integridade referencial!\r\nTabela: ");
inline QString ChaveExiste(const QString &t) { return MsgChaveExiste(t); }
}
