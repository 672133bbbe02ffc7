#pragma once
#include "foundation/db/conexao.h"
#include "foundation/db/dialeto.h"
#include "dicionario.h"
#include "foundation/support/tarefa.h"
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TQuery;
class Exception;

// One row per dictionary table of the comparison.
struct TLinhaEstrutura {
    QString NomeTabela;
    QString DescTabela;
    QString StatusTabela;     // "Tabela encontrada" / "Tabela não encontrada"
    QString StatusEstrutura;  // "Estrutura OK" / "Estrutura diferente" / "Estrutura dif. ADV"
    QString criarindices;     // "S" once the run created the table
};

// One column difference.
struct TLinhaCampo {
    QString NomeTabela;
    QString NomeCampo;
    QString TipoDicionario;
    int TamanhoDicionario = 0;
    bool RequeridoDic = false;
    QString TipoBase;
    int TamanhoBase = 0;
    bool RequeridoBase = false;
    QString StatusRegistro;   // "Novo", "TIPODIF", "TAMANHODIF", "NDICIONARIO"
    bool FixoBase = false;    // the live column is fixed-width text
};

// One dictionary index not yet registered in INDEXTABELA.
struct TLinhaIndice {
    QString NomeTabela;
    QString log;
    QString nameIndice;
    QString nomecampo;
    int tipoIndice = 0;       // 1 unique
};

// Compares the live database with the data dictionary and brings it up to it:
// creates missing tables (with their primary keys and indexes), adds missing
// columns and widens character columns that are too short. Each table is
// committed on its own; a table that fails is rolled back, logged and keeps its
// "different" status, and the run then reports failure.
class TReestruturaBase {
public:
    TReestruturaBase();
    ~TReestruturaBase();

    // Compares and, when something differs (or mostrarSempre), runs the
    // restructuring through the installed window. True when nothing differed
    // or the run succeeded and was confirmed; false when the comparison was
    // cancelled, the run failed or the window was closed otherwise.
    bool Execute(TConexao *db, const TDicionarioClass *dic, bool mostrarSempre, int tipoBanco);

    // The pieces, for the window and the tests.
    void Prepara(TConexao *db, const TDicionarioClass *dic, int tipoBanco);
    bool Compara();                // false when cancelled
    bool HaDiferenca() const { return m_diferenca; }
    bool ReestruturaBase();        // the run; true when every table succeeded
    bool VerificaCamposAdv(const QString &tabela);
    bool VerificaIndiceAdv(const QString &tabela);
    void CriaTabela(const QString &tabela);
    // The rows a table gets when it is created here (the states of UF).
    void PreencheTabelaCriada(const QString &tabela);
    // On for the program's own restructuring: a database it creates gets
    // those rows; off for other uses of the restructurer.
    bool FPreencheTabelasCriadas = false;
    QString MontaSqlCriar(const QString &tabela) const;
    QStringList MontaSQLAlterar(const QString &tabela);
    // ajustes receives the statements to run after the widening is committed.
    QStringList MontaSqlAumentaTamanhoCampo(const QString &tabela, QStringList *ajustes = nullptr) const;
    QString MontaSQLChavePrimaria(const QString &tabela) const;
    QString MontaSQLConstraint(const QString &tabela) const;
    QString MontaSQLIndiceSecundario(const QString &tabela, int indice, QString *nome = nullptr) const;
    QString CriaContraintForeinKey(const QString &tabela);
    // "cria Primarys Key": primary keys and pending indexes of the index rows.
    void ReestruturaBaseIndices(bool criaPrimarias);
    // PostgreSQL: drops the secondary indexes of the index rows' tables in the
    // schema (and empties INDEXTABELA), or the primary keys of every table row.
    void ExcluiIndices(const QString &schema);
    void ExcluiPrimarys(const QString &schema);
    // PostgreSQL sequences of the dictionary: created (and registered in
    // SEQUENCETABELA when it exists), and set to their key column's maximum.
    QString MontaSqlCriarSequence(const TSequence &s) const;
    void CriaTodasSequence();
    bool verificaSequenceAdicionada();
    void AtualizaUltimoVlrSequence();
    // The database maintenance: nothing to do on any engine yet.
    void ExecutaReindexaBD() {}
    int TipoBanco() const { return m_tipoBanco; }

    bool FCamposAdicionais = false;
    QList<TLinhaEstrutura> cdsEstrutura;
    QList<TLinhaCampo> cdsCampos;
    QList<TLinhaIndice> Cds_IndicesTabela;
    QStringList Log;               // the window's "Log" memo
    bool Executado = false;        // a run finished
    bool Sucesso = false;          // ... and every table went through

    // What the window shows while the run goes on.
    struct Avisos {
        std::function<void(const QString &)> Status;     // first status line
        std::function<void(const QString &)> Status2;    // second status line
        std::function<void(int pos, int max)> Progresso;
        std::function<void(const QString &)> LinhaLog;
    } avisos;

    // The wait window of the comparison (installed by the windows library).
    // Inicia returns the token the window's "Cancelar" cancels (nullptr:
    // none); the comparison stops once it is cancelled.
    struct Espera {
        std::function<TCancelamento *(const QString &mensagem, int maximo)> Inicia;
        std::function<void()> Incrementa;
        std::function<void()> Fim;
    };
    static void SetEspera(Espera e);
    // The restructure window: runs the restructuring and returns its result.
    // Without one, the run happens without a window.
    using Janela = std::function<bool(TReestruturaBase &)>;
    static void SetJanela(Janela j);
    // Error-log rows (GravaLogErroSistema): the error and the log text.
    using RegistroErroFn = std::function<void(const std::exception &e, const QString &mensagem)>;
    static void SetRegistroErro(RegistroErroFn fn);

    static const char *const MsgSucesso;
    static const char *const MsgFalha;

private:
    void exec(const QString &sql);
    void status(const QString &s1, const QString &s2 = QString());
    void log(const QString &linha);
    bool existeTabela(const QString &tabela) const { return m_tabelasBanco.contains(tabela.toUpper()); }
    QList<TColunaBase> colunasBase(const QString &tabela);
    const TTabelas *tabela(const QString &nome) const { return m_dic->Tabela(nome); }
    void criaIndicesPendentes();
    void logFalha(const QString &tabela, const Exception &e);
    void desfazPendentes(const Exception &e);
    QStringList voltaPendentes();
    void desfaz(const Exception &e);
    void confirma();
    void incluiIndices(const QString &tabela);

    TConexao *m_db = nullptr;
    const TDicionarioClass *m_dic = nullptr;
    int m_tipoBanco = BD_FireBird;
    std::unique_ptr<TQuery> m_q;
    QSet<QString> m_tabelasBanco;
    bool m_diferenca = false;
    QList<QPair<int, TLinhaEstrutura>> m_pendentes;   // created, not yet committed
    QList<int> m_criadas;   // rows of cdsEstrutura whose table this run created
};
