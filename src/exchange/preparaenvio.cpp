#include "preparaenvio.h"
#include "cityhallexchange.h"
#include "consultaspreparadas.h"
#include "leitorpacote.h"
#include "pacote.h"
#include "regrasretorno.h"
#include "foundation/support/segredos.h"
#include "foundation/support/tarefa.h"
#include "foundation/db/query.h"
#include "foundation/db/dialeto.h"
#include "foundation/db/transacao.h"
#include "foundation/logerro.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include <QDate>
#include <QMetaObject>
#include <QDir>
#include <QHash>
#include <algorithm>
#include <array>
#include <exception>
#include <future>
#include <optional>

namespace {

const TDicionarioClass &dicionarioPadrao() {
    static const TDicionarioBase d;
    return d;
}

// The packet's element names, in DatasetsDeclaracao's order.
const QStringList &nomesDoPacote() {
    static const QStringList nomes = [] {
        QStringList n;
        for (const DatasetPacote &p : DatasetsDeclaracao()) n << p.Elemento;
        return n;
    }();
    return nomes;
}

using Parametros = QList<QPair<QString, QVariant>>;

QString colunas(const TMemTable &t, const QString &alias = QString()) {
    QStringList l;
    for (const ColunaMemoria &c : t.Colunas) l << (alias.isEmpty() ? c.Nome : alias + '.' + c.Nome);
    return l.join(QStringLiteral(", "));
}

void carrega(TConsultasPreparadas &c, TMemTable &t, const QString &sql, const Parametros &params) {
    TQuery &q = c.Consulta(sql);
    for (const auto &[n, v] : params) q.ParamByName(n, v);
    q.SetLeituraCorrida(true);   // nothing else runs until the table is read
    q.Open();
    t.CarregaDe(q);
    q.Close();
    q.SetLeituraCorrida(false);
}

// The month's tables that most taxpayers leave empty, in the order of TabelasOpcionais.
enum TabelaOpcional { Anuladas, Recebidas, Despesas, MovBanco, Entradas, Anual, QtOpcionais };

// Which of them hold rows for the taxpayer-month, in one statement: each
// read costs a statement of its own (prepared again for every taxpayer-month
// of a send), and an empty table is read as empty without it. The
// conditions are those of the reads, or wider, so a table said empty is.
std::array<bool, QtOpcionais> TabelasOpcionais(TConsultasPreparadas &c, const Parametros &params) {
    TQuery &q = c.Consulta(QStringLiteral(
        "SELECT 0 AS TABELA, COUNT(*) AS QTREG FROM NFANULADA"
        " WHERE CAD_CNPJCPF = :CNPJ AND NFA_DTANULACAO BETWEEN :INI AND :FIM"
        " UNION ALL SELECT 1, COUNT(*) FROM NFRECEBIDA WHERE CAD_CNPJCPF = :CNPJ AND NFR_DTEMISSAO BETWEEN :INI AND :FIM"
        " UNION ALL SELECT 2, COUNT(*) FROM DESPESAS WHERE CAD_CNPJCPF = :CNPJ AND DCT_ANO = :ANO AND DCT_MES = :MES"
        " UNION ALL SELECT 3, COUNT(*) FROM MOVPLANOCTABC WHERE CAD_CNPJCPF = :CNPJBANCO AND MBC_ANO = :ANO AND MBC_MES = :MES"
        " UNION ALL SELECT 4, COUNT(*) FROM NFENTRADA WHERE CAD_CNPJCPF = :CNPJ AND NEO_DTEMISSAO BETWEEN :INI AND :FIM"
        " UNION ALL SELECT 5, COUNT(*) FROM DECLARACAOANUAL WHERE CAD_CNPJCPF = :CNPJ AND DEA_ANO = :ANOANTERIOR"));
    for (const auto &[n, v] : params) q.ParamByName(n, v);
    std::array<bool, QtOpcionais> tem{};
    for (q.Open(); !q.Eof(); q.Next()) {
        const int t = q.AsInteger(QStringLiteral("TABELA"));
        if (t >= 0 && t < QtOpcionais) tem[size_t(t)] = q.AsLargeInt(QStringLiteral("QTREG")) > 0;
    }
    q.Close();
    return tem;
}

// The items of the notes, in the order of the notes and, within a note, of reading.
void copiaItens(TMemTable &copia, const TMemTable &notas, const TMemTable &lidos, const QStringList &chaves) {
    if (notas.QtLinhas() == 0) {
        // No note of that kind: a copy without columns, not written as rows.
        copia.Colunas.clear();
        copia.Aberta = false;
        return;
    }
    QHash<QString, QList<int>> porNota;
    const QList<int> deItens = lidos.Indices(chaves), deNotas = notas.Indices(chaves);
    for (int i = 0; i < lidos.QtLinhas(); ++i) porNota[lidos.Chave(i, deItens)] << i;
    for (int n = 0; n < notas.QtLinhas(); ++n)
        for (int i : porNota.take(notas.Chave(n, deNotas))) copia.Linhas << lidos.Linhas[i];
}

// The status of a registration check that did not get its answer.
QString erroAoConectar(const std::exception &e) { return "Erro ao conectar, " + LogErro::MensagemExcecao(e); }

const QString kSemEndereco = QStringLiteral("É necessário configurar o endereço de conexão para enviar o arquivo");
const QString kSemPorta = QStringLiteral("É necessário configurar a porta de conexão para enviar o arquivo");
const QString kSemCRC = QStringLiteral("O Crc do contador não foi definido em Apoio/Contador!");
const QString kSemCNPJContador = QStringLiteral("O CPF/CNPJ do contador/Contabilidade não foi definido em Apoio/Contador!");

} // namespace

// The month's datasets, in the packet's order.
struct TEnvioDeclaracao::Dados {
    TMemTable anuladas, emitidas, recebidas, despesas, tomador, contador, movBanco, declaracao, recibos, itensEmitidas,
        itensRecebidas, entradas, itensEntradas, anual;
    bool temTomador = false;
};

// In a send over many taxpayer-months, what does not change between them is
// read once. The statements are kept prepared for one taxpayer-month only:
// the engine's driver binds a prepared statement to the transaction it
// first ran in, and each taxpayer-month's reply is stored in a transaction
// of its own.
struct TEnvioDeclaracao::Cache {
    explicit Cache(TConexao *leitura, TConexao *gravacao)
        : leitura(leitura), gravacao(gravacao), consultas(leitura), consultasGravacao(gravacao) {}
    TConexao *leitura, *gravacao;
    TConsultasPreparadas consultas, consultasGravacao;
    // The statements of a new taxpayer-month.
    void Renova() {
        consultas.Renova();
        consultasGravacao.Renova();
    }
    TConsultasPreparadas &Leitura() { return consultas; }
    TConsultasPreparadas &Gravacao() { return gravacao == leitura ? consultas : consultasGravacao; }
    bool emEnvio = false;   // inside EnviaContribuinte: its statements are renewed there
    const TDicionarioClass *dicionario = nullptr;
    std::optional<Dados> vazios;
    // Read once in a send over many taxpayer-months.
    std::optional<std::pair<QString, int>> parametros;   // address, port
    std::optional<std::array<QString, 3>> contador;      // CRC, CNPJ/CPF, e-mail
    std::optional<TMemTable> tabelaContador;
    std::optional<TTabelasValidacao> tabelas;
};


TEnvioDeclaracao::Cache &TEnvioDeclaracao::cache() {
    if (!m_cache || m_cache->leitura != principal() || m_cache->gravacao != m_troca.Transmissao())
        m_cache = std::make_unique<Cache>(principal(), m_troca.Transmissao());
    // Outside a send over many, every taxpayer-month reads them afresh.
    if (!Lote) {
        m_cache->parametros.reset();
        m_cache->contador.reset();
        m_cache->tabelaContador.reset();
        m_cache->tabelas.reset();
    }
    return *m_cache;
}

TConexao *TEnvioDeclaracao::principal() const { return m_troca.Principal(); }

QString TEnvioDeclaracao::VerificaSenhaTransmissao(TConexao *db) {
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT PRT_CHAVEVALIDACAO FROM PARAMETROS"));
    q.Open();
    const QString chave = q.Eof() ? QString() : q.AsString(QStringLiteral("PRT_CHAVEVALIDACAO"));
    Segredos::Registra(chave.trimmed());
    return chave;
}

void TEnvioDeclaracao::OfereceAtualizacao(const std::function<void()> &atualiza) {
    if (prompt().yesNo(envio::PerguntaAtualizar) && atualiza) atualiza();
}

std::array<QString, 3> TEnvioDeclaracao::leContador() {
    Cache &c = cache();
    if (!c.contador) {
        TQuery q(principal());
        q.SetText(QStringLiteral("SELECT CTD_CODIGOCRC, CTD_CNPJCPF, CTD_EMAIL FROM CONTADOR"));
        q.Open();
        c.contador.emplace();
        if (!q.Eof())
            *c.contador = {q.AsString(QStringLiteral("CTD_CODIGOCRC")), q.AsString(QStringLiteral("CTD_CNPJCPF")),
                           q.AsString(QStringLiteral("CTD_EMAIL"))};
    }
    return *c.contador;
}

QStringList TEnvioDeclaracao::requisicaoSituacao(const QString &cnpj, const QString &inscricao) {
    const auto [crc, cnpjContador, email] = leContador();
    return CityHallExchange::RequisicaoSituacaoCadastral(FSenhaTransmissao, cnpj, crc, cnpjContador, email, inscricao);
}

bool TEnvioDeclaracao::avaliaSituacao(const QStringList &resposta, QString &saida) {
    m_troca.FRetornoServidor = resposta;
    auto valor = [&](const char *nome) { return retorno::ConsultaValoresLinhas(resposta, QString::fromLatin1(nome)); };
    const QString mensagem = valor("MENSAGEM");
    if (!mensagem.isEmpty()) {
        saida = mensagem;
        return false;
    }
    if (valor("PERMITEMOVIMENTACAO") == QLatin1String("S") && valor("ATIVO") == QLatin1String("N")) {
        const QString situacao = valor("SITUACAO");
        if (!prompt().yesNo("O cadastro " + FCNPJ + " está " + situacao + ", deseja mesmo assim transmitir?")) {
            saida = "Não Transmitido - cadastro " + situacao;
            return false;
        }
    }
    return true;
}

// The registration check of a taxpayer on its way on the network worker,
// from its creation; Conclui, at that taxpayer's turn, takes its reply as
// verificaSituacaoCadastral does. The reply is always waited for: nothing of
// the exchange outlives this object.
class TEnvioDeclaracao::SituacaoEmCurso {
public:
    SituacaoEmCurso(TEnvioDeclaracao &e, const QString &cnpj, const QString &inscricao) : m_e(e) {
        try {
            // Read here: the connection belongs to this thread.
            e.m_troca.configuraparaenvio();
            CityHallExchange *troca = &e.m_troca;
            // Its socket is made, run and closed on that worker: the
            // exchange's own event loop serves it there.
            m_resposta = e.Rede->Executa([troca, pedido = e.requisicaoSituacao(cnpj, inscricao)] {
                return troca->EnviaRequisicao(pedido);
            });
        } catch (...) {
            m_erro = std::current_exception();
        }
    }
    ~SituacaoEmCurso() {
        if (m_resposta.valid()) m_resposta.wait();
    }
    bool Conclui(QString &saida) {
        saida.clear();
        try {
            if (m_erro) std::rethrow_exception(std::exchange(m_erro, nullptr));
            return m_e.avaliaSituacao(m_resposta.get(), saida);
        } catch (const std::exception &ex) {
            saida = erroAoConectar(ex);
            return false;
        }
    }

private:
    TEnvioDeclaracao &m_e;
    std::future<QStringList> m_resposta;
    std::exception_ptr m_erro;
};

// A taxpayer-month read, waiting to be written.
struct TEnvioDeclaracao::Mes {
    Dados d;
    QString aviso;   // what to say of a month abandoned, not yet said
    QByteArray pacote;   // built with a reading ahead; empty: built at its turn
    // The rows of its larger tables, written as soon as each was read.
    std::unique_ptr<TLinhasPacote> linhas = std::make_unique<TLinhasPacote>();
};

// A taxpayer-month read ahead while the previous one was sent: what its
// reading gave and left on the object. Used at its turn as if read then.
struct TEnvioDeclaracao::Adiantado {
    Linha linha;
    Mes m;
    std::optional<TResultadoPreparo> lido;
    std::exception_ptr erro;
    QStringList achados;
    QString status;
    bool mostraErros = true;
};

TEnvioDeclaracao::TEnvioDeclaracao(CityHallExchange &troca) : m_troca(troca) {}
TEnvioDeclaracao::~TEnvioDeclaracao() = default;

TEnvioDeclaracao::Linha TEnvioDeclaracao::linhaAtual() const {
    return {FCNPJ, FInscricaoMunicipal, FGeraGuiaComplementar, FNomeContribuinte, FMes, FAno};
}

void TEnvioDeclaracao::DefineMes(const Linha &l) {
    FCNPJ = l.CNPJ;
    FInscricaoMunicipal = l.InscricaoMunicipal;
    FGeraGuiaComplementar = l.GeraGuiaComplementar;
    FNomeContribuinte = l.NomeContribuinte;
    FMes = l.Mes;
    FAno = l.Ano;
}

// On the reader, whose object serves this alone: reads a taxpayer-month and
// hands over what the reading gives and leaves on the object.
std::unique_ptr<TEnvioDeclaracao::Adiantado> TEnvioDeclaracao::leAdiantado(const Linha &proximo,
                                                                          const QString &complementar,
                                                                          const QString &senha) {
    if (Cancelamento && Cancelamento->load()) return nullptr;
    FComplementarSN = complementar;
    FSenhaTransmissao = senha;
    DefineMes(proximo);
    LogGeral.clear();
    auto a = std::make_unique<Adiantado>();
    a->linha = proximo;
    try {
        a->lido = leMes(a->m);
    } catch (...) {
        a->erro = std::current_exception();
    }
    // Its packet too, off the send's thread. One that cannot be built here
    // fails this reading, and the month is read again at its turn.
    if (a->lido == TResultadoPreparo::Feito) a->m.pacote = pacote(a->m.d, a->m.linhas.get());
    a->m.linhas.reset();   // in the packet now: not kept waiting for its turn
    a->achados = std::exchange(LogGeral, {});
    a->status = m_troca.FStatusEnvio;
    a->mostraErros = FMostraErros;
    return a;
}

// The next taxpayer-month's reading starts on the reader's worker and goes on
// while this one is sent.
void TEnvioDeclaracao::adianta(const Linha &proximo) {
    m_adiantado = Leitura->Executa([leitor = Leitor, proximo, complementar = FComplementarSN,
                                          senha = FSenhaTransmissao] {
        return leitor->leAdiantado(proximo, complementar, senha);
    });
}

// Once the current packet's reply came, before it is stored: the next
// month's registration check leaves, and travels while the reply is stored.
void TEnvioDeclaracao::iniciaSituacaoAdiantada(const Linha &proximo) {
    if (Cancelamento && Cancelamento->load()) return;
    m_situacaoAdiantada = std::make_unique<SituacaoEmCurso>(*this, proximo.CNPJ, proximo.InscricaoMunicipal);
    m_linhaSituacao = proximo;
}

bool TEnvioDeclaracao::verificaSituacaoCadastral(QString &saida) {
    saida.clear();
    try {
        return avaliaSituacao(m_troca.EnviaRequisicao(requisicaoSituacao(FCNPJ, FInscricaoMunicipal)), saida);
    } catch (const std::exception &e) {
        saida = erroAoConectar(e);
        return false;
    }
}

const std::pair<QString, int> *TEnvioDeclaracao::parametros() {
    Cache &c = cache();
    if (!c.parametros) {
        TQuery q(principal());
        q.SetText(QStringLiteral("SELECT PRT_ENDERECONET, PRT_PORTA FROM PARAMETROS"));
        q.Open();
        if (q.Eof()) return nullptr;
        c.parametros = {q.AsString(QStringLiteral("PRT_ENDERECONET")), q.AsInteger(QStringLiteral("PRT_PORTA"))};
    }
    return &*c.parametros;
}

// The parameters parametrosOk passes without a word.
bool TEnvioDeclaracao::parametrosSemAviso() {
    const std::pair<QString, int> *c = parametros();
    return c && !c->first.trimmed().isEmpty() && c->second >= 1;
}

bool TEnvioDeclaracao::parametrosOk() {
    const std::pair<QString, int> *c = parametros();
    // No row yet (Apoio → Parâmetros never saved): the address is what is missing.
    if (!c || c->first.trimmed().isEmpty()) {
        prompt().information(kSemEndereco);
        return false;
    }
    if (c->second < 1) {
        prompt().information(kSemPorta);
        return false;
    }
    return true;
}

TResultadoPreparo TEnvioDeclaracao::PreparaArquivo(bool enviar, const QString &arquivo) {
    Mes m;
    const TResultadoPreparo r = leMes(m);
    if (!m.aviso.isEmpty()) prompt().information(m.aviso);
    return r == TResultadoPreparo::Feito ? escreveMes(m, enviar, arquivo) : r;
}

TResultadoPreparo TEnvioDeclaracao::leMes(Mes &m) {
    FMostraErros = true;
    if (!parametrosOk()) return TResultadoPreparo::SemParametros;
    const TDicionarioClass &dic = Dicionario ? *Dicionario : m_troca.Dicionario ? *m_troca.Dicionario : dicionarioPadrao();
    Cache &cc = cache();
    if (!cc.emEnvio) cc.Renova();
    TConsultasPreparadas &db = cc.Leitura();
    // Where each read alone would run in a transaction of its own, the month's
    // reads share one, ended before anything is shown or sent.
    std::optional<TTransacao> leitura;
    if (principal()->Dialeto().leituraAvulsaTemTransacao() && !principal()->InTransaction()) leitura.emplace(*principal());
    const QDate ini(FAno, FMes, 1);
    if (!ini.isValid()) throw Exception(QStringLiteral("Mês %1/%2 inválido").arg(FMes).arg(FAno));
    const QDate fim(FAno, FMes, ini.daysInMonth());
    const QString tipo = FComplementarSN;
    const Parametros periodo = {{"CNPJ", FCNPJ}, {"INI", ini}, {"FIM", fim}};
    const Parametros periodoTipo = {{"CNPJ", FCNPJ}, {"INI", ini}, {"FIM", fim}, {"TIPO", tipo}};
    const Parametros competencia = {{"CNPJ", FCNPJ}, {"ANO", FAno}, {"MES", FMes}};

    if (!cc.vazios || cc.dicionario != &dic) {
        auto ds = [&](const char *nome) { return DatasetVazio(dic, QString::fromLatin1(nome)); };
        cc.vazios = Dados{ds("NFANULADA"), ds("NFEMITIDA"), ds("NFRECEBIDA"), ds("DESPESAS"), ds("TOMADOR"),
                          ds("CONTADOR"), ds("MOVPLANOCTABC"), ds("DECLARACAOMOV"), TMemTable(), ds("NFEMITIDAITENS"),
                          ds("NFRECEBIDAITENS"), ds("NFENTRADA"), ds("NFENTRADAITENS"), ds("DECLARACAOANUAL")};
        cc.dicionario = &dic;
    }
    m.d = *cc.vazios;
    Dados &d = m.d;
    // A table whose rows are many is written for the packet while the next
    // ones are read; the few rows of the others are not worth a thread.
    auto escreveLinhas = [&m](const TMemTable &t) {
        if (t.QtLinhas() >= 500) m.linhas->Escreve(t);
    };
    const std::array<bool, QtOpcionais> tem =
        TabelasOpcionais(db, {{"CNPJ", FCNPJ}, {"INI", ini}, {"FIM", fim}, {"ANO", FAno}, {"MES", FMes},
                              {"CNPJBANCO", FCNPJ.trimmed()}, {"ANOANTERIOR", FAno - 1}});

    if (tem[Anuladas])
        carrega(db, d.anuladas, "SELECT DISTINCT " + colunas(d.anuladas) +
                                " FROM NFANULADA WHERE CAD_CNPJCPF = :CNPJ AND NFA_DTANULACAO BETWEEN :INI AND :FIM"
                                " ORDER BY NFA_SERIE, NFA_NUMERONF", periodo);
    escreveLinhas(d.anuladas);

    if (!cc.tabelas) cc.tabelas = TTabelasValidacao::Le(principal());
    const TTabelasValidacao &tabelas = *cc.tabelas;
    const QString notasEmitidas = QStringLiteral(
        " FROM NFEMITIDA N WHERE N.CAD_CNPJCPF = :CNPJ AND N.NFE_DTEMISSAO BETWEEN :INI AND :FIM"
        " AND (N.NFE_COMPLEMENTAR = :TIPO OR N.NFE_COMPLEMENTAR = '')");
    // The note's key is among the columns: no row repeats, nothing to make distinct.
    carrega(db, d.emitidas, "SELECT " + colunas(d.emitidas, "N") + notasEmitidas + " ORDER BY N.NFE_SERIE, N.NFE_NUMERONF",
            periodoTipo);
    escreveLinhas(d.emitidas);
    const QStringList chavesEmitidas = {"CAD_CNPJCPF", "NFE_SERIE", "NFE_NUMERONF"};
    TMemTable lidos = d.itensEmitidas;
    // Items only of the notes read: none without notes.
    if (d.emitidas.QtLinhas() > 0)
        carrega(db, lidos, "SELECT " + colunas(lidos, "I") + " FROM NFEMITIDAITENS I WHERE I.CAD_CNPJCPF = :CNPJ AND EXISTS (SELECT 1" + notasEmitidas +
                           " AND N.CAD_CNPJCPF = I.CAD_CNPJCPF AND N.NFE_SERIE = I.NFE_SERIE"
                           " AND N.NFE_NUMERONF = I.NFE_NUMERONF) ORDER BY I.NFE_SERIE, I.NFE_NUMERONF, I.NEI_CODSEQ",
            periodoTipo);
    const bool divergeEmitidas = ValidaNFEmitida(d.emitidas, lidos, tabelas, LogGeral);
    copiaItens(d.itensEmitidas, d.emitidas, lidos, chavesEmitidas);
    escreveLinhas(d.itensEmitidas);

    const QString notasRecebidas = QStringLiteral(
        " FROM NFRECEBIDA N WHERE N.CAD_CNPJCPF = :CNPJ AND N.NFR_DTEMISSAO BETWEEN :INI AND :FIM"
        " AND (N.NFR_COMPLEMENTAR = :TIPO OR N.NFR_COMPLEMENTAR = '')");
    if (tem[Recebidas])
        carrega(db, d.recebidas, "SELECT DISTINCT " + colunas(d.recebidas, "N") + notasRecebidas +
                                 " ORDER BY N.NFR_SERIE, N.NFR_NUMERONF, N.PDT_CNPJCPF", periodoTipo);
    escreveLinhas(d.recebidas);
    const QStringList chavesRecebidas = {"CAD_CNPJCPF", "NFR_SERIE", "NFR_NUMERONF", "PDT_CNPJCPF"};
    lidos = d.itensRecebidas;
    if (d.recebidas.QtLinhas() > 0)
        carrega(db, lidos, "SELECT " + colunas(lidos, "I") + " FROM NFRECEBIDAITENS I WHERE I.CAD_CNPJCPF = :CNPJ AND EXISTS (SELECT 1" + notasRecebidas +
                           " AND N.CAD_CNPJCPF = I.CAD_CNPJCPF AND N.NFR_SERIE = I.NFR_SERIE"
                           " AND N.NFR_NUMERONF = I.NFR_NUMERONF AND N.PDT_CNPJCPF = I.PDT_CNPJCPF)"
                           " ORDER BY I.NFR_SERIE, I.NFR_NUMERONF, I.PDT_CNPJCPF, I.NRI_CODSEQ",
            periodoTipo);
    const bool divergeRecebidas = ValidaNFRecebida(d.recebidas, lidos, tabelas, LogGeral);
    copiaItens(d.itensRecebidas, d.recebidas, lidos, chavesRecebidas);
    escreveLinhas(d.itensRecebidas);

    if (tem[Despesas])
        carrega(db, d.despesas, "SELECT DISTINCT " + colunas(d.despesas) +
                                " FROM DESPESAS WHERE CAD_CNPJCPF = :CNPJ AND DCT_ANO = :ANO AND DCT_MES = :MES", competencia);
    escreveLinhas(d.despesas);

    // The month's partners, each once, in order of first appearance.
    QStringList parceiros;
    for (const TMemTable *t : {&d.emitidas, &d.recebidas})
        for (int l = 0; l < t->QtLinhas(); ++l) {
            const QString p = t->Texto(l, QStringLiteral("PDT_CNPJCPF")).trimmed();
            if (!parceiros.contains(p)) parceiros << p;
        }
    if (!parceiros.isEmpty()) {
        QStringList marcas;
        Parametros ps;
        for (int i = 0; i < parceiros.size(); ++i) {
            marcas << QStringLiteral(":P%1").arg(i);
            ps.append({QStringLiteral("P%1").arg(i), parceiros[i]});
        }
        carrega(db, d.tomador, "SELECT " + colunas(d.tomador) + " FROM CADASTRO WHERE CAD_CNPJCPF IN (" +
                                   marcas.join(QStringLiteral(", ")) + ')', ps);
        d.temTomador = d.tomador.QtLinhas() > 0;
        escreveLinhas(d.tomador);
    }

    if (!cc.tabelaContador) {
        cc.tabelaContador = d.contador;
        carrega(db, *cc.tabelaContador, "SELECT " + colunas(d.contador) + " FROM CONTADOR", {});
    }
    d.contador = *cc.tabelaContador;
    defineContador(d);
    for (const auto &[vazio, texto] : {std::pair{FCRCContador.trimmed().isEmpty(), kSemCRC},
                                       std::pair{FCNPJContador.trimmed().isEmpty(), kSemCNPJContador}}) {
        if (!vazio) continue;
        FMostraErros = false;
        m.aviso = texto;
        return TResultadoPreparo::SemContador;
    }

    if (tem[MovBanco])
        carrega(db, d.movBanco, "SELECT " + colunas(d.movBanco) +
                                " FROM MOVPLANOCTABC WHERE CAD_CNPJCPF = :CNPJ AND MBC_ANO = :ANO AND MBC_MES = :MES",
            {{"CNPJ", FCNPJ.trimmed()}, {"ANO", FAno}, {"MES", FMes}});
    escreveLinhas(d.movBanco);
    carrega(db, d.declaracao, "SELECT " + colunas(d.declaracao) +
                                  " FROM DECLARACAOMOV WHERE CAD_CNPJCPF = :CNPJ AND DCM_ANO = :ANO AND DCM_MES = :MES",
            competencia);
    if (tem[Entradas])
        carrega(db, d.entradas, "SELECT " + colunas(d.entradas, "N") +
                                " FROM NFENTRADA N WHERE N.CAD_CNPJCPF = :CNPJ AND N.NEO_DTEMISSAO BETWEEN :INI AND :FIM"
                                " ORDER BY N.NEO_SERIE, N.NEO_NUMERO", periodo);
    escreveLinhas(d.entradas);
    lidos = d.itensEntradas;
    if (d.entradas.QtLinhas() > 0)
        carrega(db, lidos, "SELECT " + colunas(lidos, "I") + " FROM NFENTRADAITEM I INNER JOIN NFENTRADA N"
                           " ON N.CAD_CNPJCPF = I.CAD_CNPJCPF AND N.NEO_SERIE = I.NEO_SERIE AND N.NEO_NUMERO = I.NEO_NUMERO"
                           " WHERE N.CAD_CNPJCPF = :CNPJ AND N.NEO_DTEMISSAO BETWEEN :INI AND :FIM"
                           " ORDER BY I.NEO_SERIE, I.NEO_NUMERO, I.NOI_CODSEQ", periodo);
    copiaItens(d.itensEntradas, d.entradas, lidos, {"CAD_CNPJCPF", "NEO_SERIE", "NEO_NUMERO"});
    escreveLinhas(d.itensEntradas);
    if (tem[Anual])
        carrega(db, d.anual, "SELECT " + colunas(d.anual) + " FROM DECLARACAOANUAL WHERE CAD_CNPJCPF = :CNPJ AND DEA_ANO = :ANO",
            {{"CNPJ", FCNPJ}, {"ANO", FAno - 1}});

    bool vazio = true;
    for (const TMemTable *t : {&d.recebidas, &d.emitidas, &d.anuladas, &d.despesas, &d.declaracao, &d.movBanco,
                               &d.entradas, &d.anual})
        if (t->QtLinhas() > 0) vazio = false;
    if (vazio) {
        m_troca.FStatusEnvio = envio::SemMovimento;
        return TResultadoPreparo::SemMovimento;
    }
    if (divergeEmitidas || divergeRecebidas) {
        m_troca.FStatusEnvio = envio::Divergencia;
        return TResultadoPreparo::Divergencia;
    }

    if (leitura) leitura->Commit();
    return TResultadoPreparo::Feito;
}

// The accountant's fields, from the month's accountant table.
void TEnvioDeclaracao::defineContador(const Dados &d) {
    auto valor = [&](const char *coluna) {
        return d.contador.QtLinhas() ? d.contador.Texto(0, QString::fromLatin1(coluna)) : QString();
    };
    FCRCContador = valor("CTD_CODIGOCRC");
    FCNPJContador = valor("CTD_CNPJCPF");
    FEmailContador = valor("CTD_EMAIL");
}

TContextoEnvio TEnvioDeclaracao::contexto(const Dados &d) const {
    TContextoEnvio ctx;
    ctx.Mes = FMes;
    ctx.Ano = FAno;
    ctx.CRCContador = FCRCContador;
    ctx.CNPJContador = FCNPJContador;
    ctx.EmailContador = FEmailContador;
    ctx.InscricaoMunicipal = FInscricaoMunicipal;
    ctx.GeraGuiaComplementar = FGeraGuiaComplementar;
    ctx.DatasetsBoleto = {&d.anuladas, &d.emitidas, &d.recebidas, &d.despesas, &d.movBanco, &d.declaracao, nullptr, &d.anual};
    return ctx;
}

QByteArray TEnvioDeclaracao::pacote(const Dados &d, TLinhasPacote *prontas) const {
    // In the order of DatasetsDeclaracao's element names.
    const QList<const TMemTable *> datasets = {&d.anuladas, &d.emitidas, &d.recebidas, &d.despesas,
                                               d.temTomador ? &d.tomador : nullptr, &d.contador, &d.movBanco,
                                               &d.declaracao, nullptr, &d.itensEmitidas, &d.itensRecebidas,
                                               &d.entradas, &d.itensEntradas, &d.anual};
    return GeraPacoteRequisicao(kTipoDeclaracao, FCNPJ, FSenhaTransmissao, Complementar() ? 1 : 0, datasets,
                                nomesDoPacote(), contexto(d), prontas);
}

TResultadoPreparo TEnvioDeclaracao::escreveMes(Mes &m, bool enviar, const QString &arquivo) {
    const QByteArray texto = m.pacote.isEmpty() ? pacote(m.d, m.linhas.get()) : m.pacote;
    if (enviar) m_troca.EnviaPacote(texto, kTipoDeclaracao, contexto(m.d));
    else m_troca.GravaPacote(texto, arquivo);
    return TResultadoPreparo::Feito;
}

TResultadoEnvio TEnvioDeclaracao::EnviaContribuinte() {
    TResultadoEnvio r;
    // Read ahead for this taxpayer-month, or for another one the loop no longer sends.
    std::unique_ptr<SituacaoEmCurso> situacaoAdiantada = std::move(m_situacaoAdiantada);
    if (situacaoAdiantada && !(m_linhaSituacao == linhaAtual())) situacaoAdiantada.reset();
    std::unique_ptr<Adiantado> adiantado;
    if (m_adiantado.valid()) {
        try {
            adiantado = m_adiantado.get();
        } catch (...) {
            // Read again below.
        }
        m_adiantado = {};
    }
    if (adiantado && !(adiantado->linha == linhaAtual())) adiantado.reset();
    auto cancelado = [this] { return Cancelamento && Cancelamento->load(); };
    if (cancelado()) {
        r.Status = envio::Cancelado;
        return r;
    }
    struct Restaura {
        CityHallExchange &t;
        const std::atomic<bool> *c;
        TConsultasPreparadas *consultas;
        bool &emEnvio;
        ~Restaura() {
            // Written only when it changes: the next check may be reading it on its thread.
            if (t.Cancelamento != c) t.Cancelamento = c;
            t.ConsultasImportacao = consultas;
            t.AposResposta = nullptr;
            emEnvio = false;
        }
    } restaura{m_troca, m_troca.Cancelamento, m_troca.ConsultasImportacao, cache().emEnvio};
    if (m_troca.Cancelamento != Cancelamento) m_troca.Cancelamento = Cancelamento;
    m_cache->Renova();
    m_cache->emEnvio = true;
    m_troca.ConsultasImportacao = &m_cache->Gravacao();
    // No transaction spans an exchange: the server may take minutes, and the
    // user's edits of the month must not wait on it nor collide with the
    // reply's stamps. The reply is imported in a short transaction of its own.
    try {
        m_troca.FErroEnvio = false;
        QString status;
        bool gravou = false;
        std::optional<TResultadoPreparo> preparo;
        if (Rede && m_troca.ConfiguracaoFixa() && parametrosSemAviso()) {
            // The registration check travels while the month is read: neither
            // needs the other. A refusal keeps nothing of the reading (its
            // findings, its errors, what it would say), as if it never ran.
            const qsizetype achados = LogGeral.size();
            const QString statusAntes = m_troca.FStatusEnvio;
            const bool mostraAntes = FMostraErros;
            Mes m;
            std::optional<TResultadoPreparo> lido;
            std::exception_ptr erroLeitura;
            {
                std::optional<SituacaoEmCurso> situacaoAgora;
                SituacaoEmCurso &situacao = situacaoAdiantada ? *situacaoAdiantada : situacaoAgora.emplace(*this, FCNPJ, FInscricaoMunicipal);
                if (adiantado) {
                    m = std::move(adiantado->m);
                    lido = adiantado->lido;
                    erroLeitura = adiantado->erro;
                    LogGeral << adiantado->achados;
                    // Reading sets the status only for a month it abandons.
                    if (lido == TResultadoPreparo::SemMovimento || lido == TResultadoPreparo::Divergencia)
                        m_troca.FStatusEnvio = adiantado->status;
                    FMostraErros = adiantado->mostraErros;
                    defineContador(m.d);
                } else {
                    try {
                        lido = leMes(m);
                    } catch (...) {
                        erroLeitura = std::current_exception();
                    }
                }
                if (!situacao.Conclui(status)) {
                    LogGeral.resize(achados);
                    m_troca.FStatusEnvio = statusAntes;
                    FMostraErros = mostraAntes;
                    lido.reset();
                    erroLeitura = nullptr;
                }
            }
            if (erroLeitura) std::rethrow_exception(erroLeitura);
            if (lido) {
                if (!m.aviso.isEmpty()) prompt().information(m.aviso);
                if (*lido == TResultadoPreparo::Feito && ProximoMes && Leitor && Leitura && !cancelado()) {
                    adianta(*ProximoMes);
                    m_troca.AposResposta = [this, proximo = *ProximoMes] { iniciaSituacaoAdiantada(proximo); };
                }
                if (*lido == TResultadoPreparo::Feito && m_mesAnterior)
                    m_troca.EnquantoAguarda = [anterior = std::move(m_mesAnterior)] {};
                preparo = *lido == TResultadoPreparo::Feito ? escreveMes(m, true, QString()) : *lido;
            }
            m_mesAnterior = std::make_shared<Mes>(std::move(m));
        } else if (verificaSituacaoCadastral(status)) {
            preparo = PreparaArquivo(true);
        }
        if (preparo) {
            switch (*preparo) {
            case TResultadoPreparo::Feito:
                status = m_troca.FStatusEnvio;
                gravou = !m_troca.FErroEnvio && status == envio::Transmitido;
                break;
            case TResultadoPreparo::SemMovimento: status = envio::SemMovimento; break;
            case TResultadoPreparo::Divergencia: status = envio::Divergencia; break;
            // Already said; a stale status of another taxpayer must not stand for this one.
            case TResultadoPreparo::SemParametros: status = envio::NaoTransmitido; break;
            case TResultadoPreparo::SemContador: status = envio::NaoTransmitido; break;
            }
        }
        r.VersaoInvalida = envio::RetiraVersaoInvalida(status);
        // A cancel that came after the city hall took the month does not
        // hide it: stored, or said as not stored.
        r.Status = cancelado() && !gravou && !m_troca.FRespostaAceita ? envio::Cancelado : status;
    } catch (const std::exception &e) {
        r.Erro = true;
        r.Mensagem = envio::ErroAoEnviar + QStringLiteral("\r\n") + LogErro::MensagemExcecao(e);
    }
    return r;
}

QString TEnvioDeclaracao::NomeArquivo(const QString &cnpjCpf, int mes, int ano) {
    const QString c = cnpjCpf.trimmed();
    // The number names a file in the chosen folder: nothing that could leave it.
    const bool ok = !c.isEmpty() && std::all_of(c.cbegin(), c.cend(), [](QChar ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    });
    if (!ok) throw Exception("CNPJ/CPF inválido para o nome do arquivo: " + cnpjCpf);
    return c + QString::number(mes) + QString::number(ano) + QStringLiteral(".xml");
}

QString TEnvioDeclaracao::SalvaEmDiretorio(const QString &pasta) {
    const QString arquivo = QDir(pasta).filePath(NomeArquivo(FCNPJ, FMes, FAno));
    return PreparaArquivo(false, arquivo) == TResultadoPreparo::Feito ? arquivo : QString();
}
