/*
 * Runs a whole import file. The text is decoded into lines, split into fields by the chosen
 * delimiter, and each line is sent to the importer registered for its record code. Each attempt is
 * one pass: a read-only validation, then all imports inside one transaction, with each line in its
 * own nested TTransacao. Update questions that have no recorded answer are queued as pending. The
 * pass is then left uncommitted, the questions are asked, and the file runs again, replaying the
 * answers by question text and occurrence. At the end the user sees the warnings, the errors, a
 * summary and the log.
 */
#include "importacao.h"
#include "convencoesimportacao.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/excecao.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/tarefa.h"
#include "foundation/support/textcodec.h"
#include <QFile>

namespace msgImportacao {
const QString VersaoErrada = QStringLiteral(
    "Verifique a versão do arquivo a ser importado!\r\n           Selecione outra Versão!");
const QString ErroScript = QStringLiteral("Erro ao executar script para o banco de dados\r\nErro linha: ");
const QString NaoAtualizado = QStringLiteral("Script não Atualizado!\r\nVerifique o tipo de Delimitador!");
const QString NadaGravado =
    QStringLiteral("Script não Atualizado! Nada foi gravado no banco de dados: a importação foi desfeita.");
const QString CanceladaNadaGravado = QStringLiteral(
    "Atualização cancelada pelo usuário! Nada foi gravado no banco de dados: a importação foi desfeita.");
const QString ErroValidacao = QStringLiteral("Erro ao validar a linha ");
} // namespace msgImportacao

QStringList NomesLayouts() {
    return {QStringLiteral("Layout Importação 1.7.0.4"), QStringLiteral("Layout Importação 2.1"),
            QStringLiteral("Layout Importação 2.11"), QStringLiteral("Layout Importação 2.20 ou Superior")};
}

// Example: "A\r\nB\r\n" gives ["A", "B"]. The final newline adds no empty line, but "A\n\nB" keeps
// its empty middle line. Empty text gives an empty list.
QStringList LinhasImportacao(const QByteArray &conteudo) {
    const QString texto = decodeImportText(conteudo);
    if (texto.isEmpty()) return {};
    QStringList linhas = texto.split(QLatin1Char('\n'));
    if (texto.endsWith(QLatin1Char('\n'))) linhas.removeLast();
    for (QString &l : linhas)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    return linhas;
}

// When the file cannot be opened, linhas is left untouched and erro names the path and Qt's
// reason.
bool LeArquivoImportacao(const QString &caminho, QStringList &linhas, QString &erro) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        erro = QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(caminho, f.errorString());
        return false;
    }
    linhas = LinhasImportacao(f.readAll());
    return true;
}

// Position 0 gives '#' and 2 gives ','. Position 1 and any other value give ';'.
QChar DelimitadorImportacao(int posicao) {
    switch (posicao) {
    case 0: return QLatin1Char('#');
    case 2: return QLatin1Char(',');
    default: return QLatin1Char(';');
    }
}

// Fields are numbered from 1. Example: "C;123;X" gives "123" for n = 2, "X" for n = 3 and an empty
// string for n = 4 or n = 0. A missing field and an empty one read the same.
QString CampoLinha(const QString &linha, int n, QChar delimitador) {
    if (n < 1) return {};
    qsizetype inicio = 0;
    for (int i = 1; i < n; ++i) {
        const qsizetype p = linha.indexOf(delimitador, inicio);
        if (p < 0) return {};
        inicio = p + 1;
    }
    const qsizetype fim = linha.indexOf(delimitador, inicio);
    return linha.mid(inicio, fim < 0 ? -1 : fim - inicio);
}

QString TipoRegistro(const QString &linha, QChar delimitador) { return CampoLinha(linha, 1, delimitador).toUpper(); }

bool LayoutConfere(TLayoutImportacao layout, const QStringList &linhas, QChar delimitador) {
    const QString tipo = TipoRegistro(linhas.isEmpty() ? QString() : linhas.first(), delimitador);
    switch (layout) {
    case TLayoutImportacao::V1704: return IsCaractere(tipo);
    case TLayoutImportacao::V21:
    case TLayoutImportacao::V211: return std::any_of(tipo.begin(), tipo.end(), [](QChar c) { return c.isDigit(); });
    case TLayoutImportacao::V220: return true;
    }
    return true;
}

// The first line says written, cancelled or undone. The SemMovimento count picks the longer form.
// With no counts and no cancel, the "not updated" text is shown even after a commit.
QString ResumoImportacao(const TContadoresImportacao &c, bool cancelado, bool gravado) {
    const QString inicio = gravado      ? QStringLiteral("Script Atualizado com sucesso")
                           : cancelado ? msgImportacao::CanceladaNadaGravado
                                       : msgImportacao::NadaGravado;
    // Undone rows were neither updated nor inserted.
    const QString u = QString::number(gravado ? c.Atualizados : 0), i = QString::number(gravado ? c.Inseridos : 0),
                  g = QString::number(c.Ignorados);
    if (c.SemMovimento > 0)
        return inicio + "\r\nAtualizados = " + u + "\r\n" + "Inseridos = " + i + "\r\n" + "Ignorados = " + g + "\r\n"
               + QStringLiteral("NFEmitidas com Movimentações já realizadas! = ") + QString::number(c.SemMovimento);
    if (c.Atualizados > 0 || c.Inseridos > 0 || c.Ignorados > 0 || cancelado)
        return inicio + "\r\nAtualizados = " + u + "\r\n" + "Inseridos     = " + i + "\r\n" + "Ignorados    = " + g;
    return msgImportacao::NaoAtualizado;
}

// ---- one line ----

TLinhaImportacao::TLinhaImportacao(TImportacao &run, int indice) : m_run(run), m_indice(indice) {}
TConexao &TLinhaImportacao::Conexao() { return m_run.Conexao(); }
TLayoutImportacao TLinhaImportacao::Layout() const { return m_run.Layout(); }
QChar TLinhaImportacao::Delimitador() const { return m_run.Delimitador(); }
// An index outside the list reads as an empty line. The text comes from the run's current list, so
// a change made to it during the pass is seen.
QString TLinhaImportacao::Texto() const { return m_run.Linhas().value(m_indice); }
QString TLinhaImportacao::Campo(int n) const { return CampoLinha(Texto(), n, Delimitador()); }

// Marking first means an error raised after the read names this field and column.
QString TLinhaImportacao::Le(int n, const QString &coluna) {
    Marca(n, coluna);
    return Campo(n);
}

// These run-wide values are what TextoErro reports, so the last mark before a throw names the
// failing field.
void TLinhaImportacao::Marca(int n, const QString &coluna) {
    m_run.CampoAtual = n;
    m_run.NomeCampoAtual = coluna;
}

QString TLinhaImportacao::Prefixo() const { return QStringLiteral("[ LINHA - ") + QString::number(Numero()); }

// Marks the field, then throws; importaLinha catches the exception and logs it with this field.
void FalhaCampo(TLinhaImportacao &l, int campo, const QString &coluna, const QString &mensagem) {
    l.Marca(campo, coluna);
    throw Exception(mensagem);
}

// Example: ("NFE", "123", "A ", 7, "X") gives "NFE|123|A|7|X"; the series is trimmed so padded and
// unpadded series match.
QString ChaveNota(const QString &tabela, const QString &cnpj, const QString &serie, qlonglong numero,
                  const QString &outraParte) {
    return tabela + QLatin1Char('|') + cnpj + QLatin1Char('|') + serie.trimmed() + QLatin1Char('|')
           + QString::number(numero) + QLatin1Char('|') + outraParte;
}

// ---- the record types ----

void TRegistroImportacao::Registra(const TTipoImportacao &tipo) {
    // Each type is stored once and indexed by each non-empty code it declares. Registering a code
    // again points it at the newer type.
    const int i = int(m_tipos.size());
    m_tipos.append(tipo);
    if (!tipo.tipo1704.isEmpty()) m_1704.insert(tipo.tipo1704, i);
    if (!tipo.tipo2x.isEmpty()) m_2x.insert(tipo.tipo2x, i);
}

// V1704 has its own map. Every other layout shares the 2.x map. An unknown code gives nullptr.
const TTipoImportacao *TRegistroImportacao::Tipo(TLayoutImportacao layout, const QString &codigo) const {
    const auto &mapa = layout == TLayoutImportacao::V1704 ? m_1704 : m_2x;
    const auto it = mapa.constFind(codigo);
    return it == mapa.cend() ? nullptr : &m_tipos[*it];
}

// ---- the run ----

TImportacao::TImportacao(TConexao &db, QStringList &linhas, TLayoutImportacao layout, QChar delimitador,
                         TSessao &sessao)
    : m_db(db), m_sessao(sessao), m_linhas(linhas), m_layout(layout), m_delim(delimitador) {}

TImportacao::~TImportacao() = default;

// Counted as ignored but not written to the error file, unlike RegistraErro.
void TImportacao::Ignora(const QString &texto) {
    m_log.append(texto);
    ++m_cont.Ignorados;
}

// Goes to both the error file and the in-memory log; the caller does the counting.
void TImportacao::RegistraErro(const QString &texto) {
    GravaLogErroImportacao(texto);
    m_log.append(texto);
}

// Once a to-all answer is in force, no more lookups are made until the next pass resets the mode
// to Sim. Otherwise the n-th time a text is asked takes the n-th recorded answer. Example: a third
// "X" with two answers recorded gets occurrence 2, is queued as pending and counts as No for now.
bool TImportacao::PerguntaAtualizacao(const QString &texto) {
    if (m_resposta != TRespostaAtualizacao::NaoParaTodos && m_resposta != TRespostaAtualizacao::SimParaTodos) {
        const int vez = m_vezes[texto]++;
        const QList<PromptAnswer> dadas = m_respostas.value(texto);
        if (vez < dadas.size()) {
            const PromptAnswer a = dadas[vez];
            m_resposta = a == PromptAnswer::Yes        ? TRespostaAtualizacao::Sim
                         : a == PromptAnswer::YesToAll ? TRespostaAtualizacao::SimParaTodos
                         : a == PromptAnswer::NoToAll  ? TRespostaAtualizacao::NaoParaTodos
                                                       : TRespostaAtualizacao::Nao;
        } else {
            // Declined for this pass, which will be undone and run again once answered.
            m_pendentes.append({texto, vez});
            m_resposta = TRespostaAtualizacao::Nao;
        }
    }
    return !UltimaRespostaRecusou();
}

// Answers are appended in occurrence order, so the next pass finds each at its index. After a
// to-all answer the rest stay unasked: on replay that answer switches the mode and later
// occurrences are never looked up.
void TImportacao::perguntaPendentes() {
    for (const auto &[texto, vez] : std::as_const(m_pendentes)) {
        QList<PromptAnswer> &dadas = m_respostas[texto];
        if (vez != dadas.size()) continue;   // an earlier occurrence is still unanswered
        // The Pergunta callback, when set, replaces the dialog.
        const PromptAnswer a = Pergunta ? Pergunta(texto) : prompt().yesNoAll(texto);
        dadas.append(a);
        // The rest of the file takes this answer without asking.
        if (a == PromptAnswer::YesToAll || a == PromptAnswer::NoToAll) break;
    }
}

// One query per name, created on first use and set to reuse its preparation. passaImportacao
// discards them all now and then, and Executa does so after each pass.
TQuery &TImportacao::Consulta(const QString &nome) {
    auto &q = m_consultas[nome];
    if (!q) {
        q = std::make_shared<TQuery>(&m_db);
        q->SetReutilizaPreparo(true);
    }
    return *q;
}

// The pointer refers into m_destinos, which is cleared at the start of each pass.
const TDestinoNota *TImportacao::Destino(const QString &chave) const {
    const auto it = m_destinos.constFind(chave);
    return it == m_destinos.cend() ? nullptr : &*it;
}

// A stored value is returned as is, even an invalid QVariant, so a failed look-up is also
// remembered. If calcula throws, Commit is skipped, nothing is cached and the exception reaches
// the caller.
QVariant TImportacao::Cache(const QString &chave, const std::function<QVariant()> &calcula) {
    const auto it = m_cache.constFind(chave);
    if (it != m_cache.cend()) return *it;
    // A failed look-up must not abort the run's transaction on PostgreSQL.
    TTransacao sp(m_db);
    const QVariant v = calcula();
    sp.Commit();
    m_cache.insert(chave, v);
    return v;
}

// Removes every key that begins with prefix; an empty prefix empties the cache.
void TImportacao::Esquece(const QString &prefixo) {
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = it.key().startsWith(prefixo) ? m_cache.erase(it) : std::next(it);
}

// The cancel latches: once seen it stays set for the run, and Executa clears it only when a new
// run starts.
bool TImportacao::parou() {
    if (!m_cancelado && Cancelamento && Cancelamento->Cancelado()) m_cancelado = true;
    return m_cancelado;
}

namespace {
// Project exceptions give their own message. Others give what(), decoded from the local 8-bit
// encoding.
QString mensagemDe(const std::exception &e) {
    if (const auto *x = dynamic_cast<const Exception *>(&e)) return x->Message();
    return QString::fromLocal8Bit(e.what());
}
} // namespace

// Example shape: "[ LINHA - n ] - [TABELA] Ocorreu um erro… - delimitador nº 3 Campo = COLUNA -
// Erro:…". The field number and name come from the last mark.
QString TLinhaImportacao::TextoErro(const QString &tabela, const std::exception &e) const {
    return Prefixo() + " ] - [" + tabela + "] Ocorreu um erro ao tentar importar a linha:" + QString::number(Numero())
           + QString::fromUtf8(" - delimitador nº ") + QString::number(m_run.CampoAtual) + " Campo = "
           + m_run.NomeCampoAtual + " - Erro:" + mensagemDe(e);
}

// Everything a pass builds is reset, and the lines go back to the text as read, undoing underscore
// strips. m_respostas survives, so the answers given carry into the rerun.
void TImportacao::iniciaPassagem(const QStringList &linhas) {
    QFile::remove(ArquivoLogErros());
    LogTamanhoRegistrado = false;
    m_linhas = linhas;
    m_resposta = TRespostaAtualizacao::Sim;
    m_log.clear();
    m_cont = {};
    m_destinos.clear();
    m_cache.clear();
    m_estado.clear();
    m_dados.clear();
    m_vezes.clear();
    m_pendentes.clear();
    m_avisos.clear();
}

void TImportacao::passaValidacao(bool mostraErros) {
    const QString texto = QStringLiteral("Validando informações...");
    for (int i = 0; i < m_linhas.size() && !parou(); ++i) {
        const QString codigo = TipoRegistro(m_linhas[i], m_delim);
        const TTipoImportacao *t = m_registro->Tipo(TLayoutImportacao::V1704, codigo);
        if (!t || !t->valida) t = m_registro->Tipo(TLayoutImportacao::V21, codigo);
        if (t && t->valida) {
            TLinhaImportacao l(*this, i);
            try {
                // Validators read only through Cache, whose look-ups keep their own transaction.
                t->valida(l);
            } catch (const std::exception &e) {
                if (mostraErros)
                    prompt().error(msgImportacao::ErroValidacao + QString::number(i + 1) + " - " + mensagemDe(e));
            }
        }
        if (Progresso) Progresso(i + 1, int(m_linhas.size()), texto);
    }
}

// A control character would be stored as it is and later break every file
// written from it: the line is refused naming the field that holds it.
void TImportacao::recusaControles(TLinhaImportacao &l) {
    const QString texto = l.Texto();
    qsizetype i = PrimeiroCaractereProibido(texto);
    if (i < 0) i = texto.indexOf(QLatin1Char('\r'));   // a lone CR: lines end at LF
    if (i < 0) return;
    const int campo = int(QStringView(texto).left(i).count(m_delim)) + 1;
    FalhaCampo(l, campo, QString(),
               QStringLiteral(" O campo contém um caractere de controle (código %1), que não pode ser gravado!")
                   .arg(texto[i].unicode()));
}

// Resetting the mark makes an error raised before any Marca report field 0 with no column.
void TImportacao::importaLinha(const TTipoImportacao &t, int i) {
    TLinhaImportacao l(*this, i);
    CampoAtual = 0;
    NomeCampoAtual.clear();
    try {
        recusaControles(l);
    } catch (const std::exception &e) {
        RegistraErro(l.TextoErro(t.tabela, e));
        ++m_cont.Ignorados;
        return;
    }
    try {
        // If importa throws, Commit is skipped, so this line's writes are dropped while the run's
        // transaction and the following lines go on.
        TTransacao sp(m_db);
        t.importa(l);
        sp.Commit();
    } catch (const std::exception &e) {
        // These types drop their failed lines without a log entry or a count.
        if (t.descartaErros) return;
        RegistraErro(l.TextoErro(t.tabela, e));
        ++m_cont.Ignorados;
    }
}

void TImportacao::passaImportacao(int &indiceAtual) {
    const QString texto = QStringLiteral("Importando...");
    const int n = int(m_linhas.size());
    // PostgreSQL keeps a prepared statement's plan after a few runs, and the
    // connection keeps its statements: a look-up first planned while its
    // table was empty would scan the whole table on every later line. The
    // statements are prepared afresh as the file goes on, so every plan kept
    // was made for a table near its size.
    int novoPreparo = 0;
    for (int i = 0; i < n; ++i) {
        indiceAtual = i;
        if (i == novoPreparo) {
            m_consultas.clear();
            m_db.EsquecePreparadas();
            novoPreparo = std::max(1000, novoPreparo * 4);
        }
        const QString linha = m_linhas[i];
        // Blank lines are skipped. A line with an unknown code that starts with '_' loses that
        // character in the list for the rest of the pass.
        if (!linha.trimmed().isEmpty()) {
            if (const TTipoImportacao *t = m_registro->Tipo(m_layout, TipoRegistro(linha, m_delim)))
                importaLinha(*t, i);
            else if (linha.startsWith(QLatin1Char('_')))
                m_linhas[i] = linha.mid(1);
        }
        if (Progresso) Progresso(i + 1, n, texto);
        // Checked after each line, so the line under way finishes first.
        if (parou()) throw ETarefaCancelada();
    }
}

// A refused layout returns before any pass and shows no summary. Otherwise the loop reruns the
// file as long as a pass ends with new pending questions and no commit, cancel or error.
TResultadoImportacao TImportacao::Executa() {
    TResultadoImportacao r;
    QFile::remove(ArquivoLogErros());
    LogTamanhoRegistrado = false;
    if (!LayoutConfere(m_layout, m_linhas, m_delim)) {
        r.layoutRecusado = true;
        prompt().information(msgImportacao::VersaoErrada);
        return r;
    }
    if (!m_registro) {
        RegistraImportadores(m_padrao);
        m_registro = &m_padrao;
    }
    const QStringList lidas = m_linhas;
    m_respostas.clear();
    m_cancelado = false;

    int indiceAtual = 0;   // the import pass's line; 0 while validating
    for (bool primeira = true;; primeira = false) {
        iniciaPassagem(lidas);
        indiceAtual = 0;
        try {
            // The validators only read: their errors are told with nothing held.
            passaValidacao(primeira);
            // passaValidacao stops quietly on a cancel, so the cancel is raised here.
            if (parou()) throw ETarefaCancelada();
            // What the writes rely on is read again inside their transaction.
            m_cache.clear();
            TTransacao transacao(m_db);
            passaImportacao(indiceAtual);
            m_consultas.clear();
            // With questions pending, the transaction is left uncommitted and the pass's writes
            // are undone.
            if (m_pendentes.isEmpty()) {
                transacao.Commit();
                r.gravado = true;
            }
        } catch (const ETarefaCancelada &) {
            // A cancel is no error: the summary says the file was undone.
        } catch (const std::exception &e) {
            r.erro = msgImportacao::ErroScript + QString::number(indiceAtual + 1) + mensagemDe(e);
        }
        m_consultas.clear();
        // A pass repeats only when it ended cleanly, uncommitted and with questions left to ask.
        if (r.gravado || m_cancelado || !r.erro.isEmpty() || m_pendentes.isEmpty()) break;
        perguntaPendentes();
    }
    if (Terminou) Terminou();
    r.cancelado = m_cancelado;
    for (const TAviso &a : std::as_const(m_avisos)) {
        if (a.alerta) prompt().warning(a.texto);
        else prompt().information(a.texto);
    }
    if (!r.erro.isEmpty()) prompt().error(r.erro);

    r.contadores = m_cont;
    // Nothing was kept, so the rows counted as updated or inserted are reported as zero.
    if (!r.gravado) r.contadores.Atualizados = r.contadores.Inseridos = 0;
    r.resumo = ResumoImportacao(m_cont, m_cancelado, r.gravado);
    prompt().information(r.resumo);
    r.mostraLog = m_cont.Ignorados > 0 || LogTamanhoRegistrado || m_cont.SemMovimento > 0;
    // When only the size notice was logged and no line was ignored, the log shown is the error
    // file read back.
    if (LogTamanhoRegistrado && m_cont.Ignorados == 0) {
        QFile f(ArquivoLogErros());
        if (f.open(QIODevice::ReadOnly)) m_log = LinhasImportacao(f.readAll());
    }
    r.log = m_log;
    return r;
}
