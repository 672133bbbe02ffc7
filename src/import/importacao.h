#pragma once
#include "foundation/support/prompt.h"
#include "foundation/support/sessao.h"
#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>

class TCancelamento;

class TConexao;
class TImportacao;
class TQuery;

// The import of delimited text files: the engine, free of widgets. The window
// hands it the editor's lines, the layout and the delimiter, and shows what
// comes back (the summary, the error box, the log); the lines the validation
// pass marks or repairs are written back into the editor.

// Layouts, in the order of the window's list.
enum class TLayoutImportacao { V1704 = 0, V21 = 1, V211 = 2, V220 = 3 };
QStringList NomesLayouts();   // the captions, in order

// ---- The file ----

// The bytes as text (UTF-8 when valid, else Windows-1252) split into lines at
// LF, a CR before it dropped. A final line break ends the last line.
QStringList LinhasImportacao(const QByteArray &conteudo);
// Reads the file; false with a Portuguese message in erro when it can not be read.
bool LeArquivoImportacao(const QString &caminho, QStringList &linhas, QString &erro);

// The delimiter at a position of the list ("#", ";", ","); any other
// position (a typed text) gives ";".
QChar DelimitadorImportacao(int posicao);
// Field n (from 1) of the line; empty beyond its end.
QString CampoLinha(const QString &linha, int n, QChar delimitador);
// Field 1 upper-cased, not trimmed: the record type.
QString TipoRegistro(const QString &linha, QChar delimitador);
// The first line fits the layout (1.7.0.4: a letter first; 2.1 and 2.11: a
// digit somewhere; 2.20 ou Superior: anything). An empty file is one empty line.
bool LayoutConfere(TLayoutImportacao layout, const QStringList &linhas, QChar delimitador);

// ---- Messages ----
namespace msgImportacao {
extern const QString VersaoErrada;        // the information box of a wrong layout
extern const QString ErroScript;          // "Erro ao executar script ...\r\nErro linha: "
extern const QString NaoAtualizado;       // nothing recognised: check the delimiter
extern const QString NadaGravado;         // the run was undone: nothing stored
extern const QString CanceladaNadaGravado;   // the user cancelled: nothing stored
extern const QString ErroValidacao;       // an error while validating a line (index follows)
} // namespace msgImportacao

// ---- The run ----

// Counters of a run.
struct TContadoresImportacao {
    int Atualizados = 0;
    int Inseridos = 0;
    int Ignorados = 0;
    int SemMovimento = 0;
};

// The summary box text. gravado false (rolled back or cancelled): says that
// nothing was stored (and whether the user cancelled), with nothing updated
// or inserted.
QString ResumoImportacao(const TContadoresImportacao &c, bool cancelado, bool gravado);

// One line being imported or validated: its fields and the run it belongs to.
class TLinhaImportacao {
public:
    TLinhaImportacao(TImportacao &run, int indice);

    TImportacao &Run() { return m_run; }
    TConexao &Conexao();
    TLayoutImportacao Layout() const;
    bool Layout1704() const { return Layout() == TLayoutImportacao::V1704; }
    QChar Delimitador() const;

    int Indice() const { return m_indice; }          // from 0, the editor's order
    int Numero() const { return m_indice + 1; }      // from 1, for messages
    QString Texto() const;                           // the line as it stands now
    QString Campo(int n) const;                      // field n, empty beyond the end
    // Field n after recording it as the field being read (for the error text).
    QString Le(int n, const QString &coluna);
    void Marca(int n, const QString &coluna);        // records without reading

    // "[ LINHA - n" : the start of every per-line message.
    QString Prefixo() const;
    // The per-line error text of an error raised while importing into the
    // table, naming the field being read.
    QString TextoErro(const QString &tabela, const std::exception &e) const;

private:
    TImportacao &m_run;
    int m_indice;
};

// A failed check of a line: the field and column it names, and its message.
// The driver turns it (and any other error) into the per-line error text.
[[noreturn]] void FalhaCampo(TLinhaImportacao &l, int campo, const QString &coluna, const QString &mensagem);

// The key of a note for TImportacao::DestinoNota: its table and its key as
// stored (the series cut to its column); outraParte for received notes.
QString ChaveNota(const QString &tabela, const QString &cnpj, const QString &serie, qlonglong numero,
                  const QString &outraParte = QString());

// What an answer to an update question decides.
enum class TRespostaAtualizacao { Sim, Nao, NaoParaTodos, SimParaTodos };

// The fate of a note in this run, for the item lines that follow it.
enum class TDestinoNota { Inserida, Atualizada, Recusada, Declinada };

using TImportador = std::function<void(TLinhaImportacao &)>;
using TValidador = std::function<bool(TLinhaImportacao &)>;

// One record type: its codes in the two layout families, the table named in
// its per-line error text, its importer and, for note headers, its validator.
struct TTipoImportacao {
    QString tipo1704;             // empty: not in layout 1.7.0.4
    QString tipo2x;               // empty: not in the 2.x layouts
    QString tabela;               // "NFEMITIDA" in "] - [NFEMITIDA] Ocorreu um erro ..."
    TImportador importa;
    TValidador valida;            // optional: run in the validation pass
    bool descartaErros = false;   // errors escaping the importer are dropped silently
};

// The record types known to the import. Each importer file adds its own.
class TRegistroImportacao {
public:
    void Registra(const TTipoImportacao &tipo);
    // The type of a record code in a layout, or null.
    const TTipoImportacao *Tipo(TLayoutImportacao layout, const QString &codigo) const;
    const QList<TTipoImportacao> &Tipos() const { return m_tipos; }
private:
    QList<TTipoImportacao> m_tipos;
    QHash<QString, int> m_1704, m_2x;
};
// Every record type of the program (importadores.cpp lists them).
void RegistraImportadores(TRegistroImportacao &r);

// How the run ended.
struct TResultadoImportacao {
    bool layoutRecusado = false;  // the wrong-layout box was shown; nothing else happened
    bool cancelado = false;
    bool gravado = false;         // the transaction was committed
    QString erro;                 // the error box text; empty when none
    TContadoresImportacao contadores;
    QString resumo;               // the summary box text (empty when the layout was refused)
    bool mostraLog = false;       // the log window is due
    QStringList log;              // its lines
};

// One import run over the lines of a file.
class TImportacao {
public:
    // sessao: whose user the imported rows record.
    TImportacao(TConexao &db, QStringList &linhas, TLayoutImportacao layout, QChar delimitador,
                TSessao &sessao = SessaoPrograma());
    ~TImportacao();

    // Record types; RegistraImportadores when none are set.
    void SetRegistro(const TRegistroImportacao *r) { m_registro = r; }
    // The update question (Yes / No / No to all / Yes to all); prompt() when not set.
    std::function<PromptAnswer(const QString &)> Pergunta;
    // Progress after every line of a pass: position, maximum, pass text.
    std::function<void(int, int, const QString &)> Progresso;
    // Its cancel stops the run after the line in hand (rolled back).
    TCancelamento *Cancelamento = nullptr;
    // Called once the passes are over, before the error box and the summary
    // (the window closes its wait window here).
    std::function<void()> Terminou;

    // Validates the lines, then imports them in one transaction, which asks
    // nothing and tells nothing while open; never throws.
    TResultadoImportacao Executa();

    // ---- for the importers and validators ----
    TConexao &Conexao() { return m_db; }
    TSessao &Sessao() { return m_sessao; }
    TLayoutImportacao Layout() const { return m_layout; }
    QChar Delimitador() const { return m_delim; }
    QStringList &Linhas() { return m_linhas; }
    TContadoresImportacao &Contadores() { return m_cont; }
    QStringList &Log() { return m_log; }
    // A log line for FLog only.
    void Registra(const QString &texto) { m_log.append(texto); }
    // A skipped line: logged and counted as ignored.
    void Ignora(const QString &texto);
    // An error block in LOG/LOGERROS.TXT and the line in the log.
    void RegistraErro(const QString &texto);

    // A statement kept for the whole run under a name of the importer's own
    // (FQueryImporta and its siblings): prepared once while its text stays.
    TQuery &Consulta(const QString &nome);

    // The field being read, for the per-line error text.
    int CampoAtual = 0;
    QString NomeCampoAtual;

    // The update question for an existing note: true to update. No to all
    // and Yes to all answer every later question without asking. The user
    // is never asked inside the file's transaction: a question not answered
    // yet is noted, the pass is undone, the questions are asked and the file
    // is imported again with their answers.
    bool PerguntaAtualizacao(const QString &texto);
    // A box an importer shows about its line, kept until the file's
    // transaction has ended.
    void Avisa(const QString &texto, bool alerta = false) { m_avisos.append({texto, alerta}); }
    TRespostaAtualizacao UltimaResposta() const { return m_resposta; }
    bool UltimaRespostaRecusou() const {
        return m_resposta == TRespostaAtualizacao::Nao || m_resposta == TRespostaAtualizacao::NaoParaTodos;
    }

    // The fate of each note with a line in this run, by a key its importer
    // and its items' importer build alike.
    void DestinoNota(const QString &chave, TDestinoNota d) { m_destinos.insert(chave, d); }
    const TDestinoNota *Destino(const QString &chave) const;

    // Per-run look-ups: the value of a key, computed once (inside a savepoint
    // of its own). A writer that changes what a look-up reads calls Esquece
    // with its key's prefix ("CADASTRO:" for the parties).
    QVariant Cache(const QString &chave, const std::function<QVariant()> &calcula);
    void Esquece(const QString &prefixo);

    // A per-run structure of an importer or validator (an index over the
    // lines, say), made empty on first use and dropped at the run's end.
    template <class T> T &Dados(const QString &chave) {
        auto &p = m_dados[chave];
        if (!p) p = std::make_shared<T>();
        return *static_cast<T *>(p.get());
    }

    // Per-run data an importer keeps between lines (its own keys).
    QVariant Estado(const QString &chave) const { return m_estado.value(chave); }
    void SetEstado(const QString &chave, const QVariant &v) { m_estado.insert(chave, v); }

private:
    void iniciaPassagem(const QStringList &linhas);
    void perguntaPendentes();
    void passaValidacao(bool mostraErros);
    void passaImportacao(int &indiceAtual);
    void recusaControles(TLinhaImportacao &l);
    void importaLinha(const TTipoImportacao &t, int i);
    bool parou();

    TConexao &m_db;
    TSessao &m_sessao;
    QStringList &m_linhas;
    TLayoutImportacao m_layout;
    QChar m_delim;
    const TRegistroImportacao *m_registro = nullptr;
    TRegistroImportacao m_padrao;
    TContadoresImportacao m_cont;
    QStringList m_log;
    TRespostaAtualizacao m_resposta = TRespostaAtualizacao::Sim;
    QHash<QString, TDestinoNota> m_destinos;
    QHash<QString, QVariant> m_cache;
    QHash<QString, QVariant> m_estado;
    QHash<QString, std::shared_ptr<TQuery>> m_consultas;
    QHash<QString, std::shared_ptr<void>> m_dados;
    bool m_cancelado = false;
    // Answers by question and its occurrence in the file; the questions of
    // the last pass that had none, in file order.
    QHash<QString, QList<PromptAnswer>> m_respostas;
    QHash<QString, int> m_vezes;
    QList<QPair<QString, int>> m_pendentes;
    struct TAviso {
        QString texto;
        bool alerta;
    };
    QList<TAviso> m_avisos;
};
