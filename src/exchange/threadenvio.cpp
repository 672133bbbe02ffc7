#include "threadenvio.h"
#include "cityhallexchange.h"
#include "consultaspreparadas.h"
#include "respostapendente.h"
#include "foundation/db/conexao.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/db/query.h"
#include "foundation/logerro.h"
#include "foundation/support/apppaths.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include "foundation/support/promptaplicacao.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/tarefa.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <mutex>
#include <vector>
#include <exception>
#include <optional>

std::function<void()> TThreadEnvio::AtualizaPrograma;

namespace {

// The taxpayer-month a grid row stands for.
TEnvioDeclaracao::Linha mesDaLinha(const TLinhaEnvio &l) {
    return {l.CAD_CNPJCPF, l.CAD_INSCMUNICIPAL, l.GerarGuiaComplementar, l.RAZAOSOCIAL, l.MES, l.ANO};
}

bool statusEnviado(const QString &s) {
    return s == envio::Enviada || s == envio::Transmitido;
}

// The taxpayer's municipal registration, empty when not in the register.
QString inscricaoMunicipal(const QString &cnpj, TConexao *db) {
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT CAD_INSCMUNICIPAL FROM CADASTRO WHERE CAD_CNPJCPF = :CNPJ"));
    q.ParamByName(QStringLiteral("CNPJ"), cnpj);
    q.Open();
    return q.Eof() ? QString() : q.AsString(QStringLiteral("CAD_INSCMUNICIPAL"));
}

// After a cancel, how long the store of a reply the city hall took still
// gets before it is stopped in the engine as any statement is.
constexpr int kGravacaoAposCancelarMs = 5000;

// A reply the city hall took, as the send's worker last left it: the caller
// has it even when the worker is given up while storing it. A worker given
// up does not confirm its store afterwards (when a stopped server comes
// back), so what the user was told stays true; only a confirmation already
// under way when it was given up has an outcome nobody knows.
class TRespostaEmVista {
public:
    struct Pendente {
        QByteArray resposta;
        QString protocolo, erro;
        QString arquivo;              // where it waits on the disk (empty: it could not be written)
        bool talvezGravada = false;   // given up while its commit was under way
    };
    void Limpa() {
        std::lock_guard l(m_trava);
        m_pendente.reset();
        m_confirmando = m_desistida = false;
    }
    void Recebe(const QByteArray &resposta, const QString &protocolo, const QString &arquivo) {
        std::lock_guard l(m_trava);
        m_pendente = Pendente{resposta, protocolo, QString(), arquivo};
    }
    // On the worker, before the store's commit: false once given up.
    bool Confirma() {
        std::lock_guard l(m_trava);
        if (m_desistida) return false;
        m_confirmando = true;
        return true;
    }
    void Gravada(const QString &erro) {
        std::lock_guard l(m_trava);
        if (erro.isEmpty()) m_pendente.reset();
        else if (m_pendente) m_pendente->erro = erro;
    }
    // Received and not stored (or its store never ended).
    std::optional<Pendente> NaoGravada() const {
        std::lock_guard l(m_trava);
        return m_pendente;
    }
    // The caller stops waiting for the worker: what is pending stays so.
    std::optional<Pendente> Desiste() {
        std::lock_guard l(m_trava);
        m_desistida = true;
        if (m_pendente) m_pendente->talvezGravada = m_confirmando;
        return m_pendente;
    }

private:
    mutable std::mutex m_trava;
    std::optional<Pendente> m_pendente;
    bool m_confirmando = false, m_desistida = false;
};

// While such a reply is stored, the send's cancel reaches its statement
// only after a while: the city hall has the month, so its store is waited
// for, within a bound.
struct TResguardoGravacao {
    std::shared_ptr<TCancelamento> limite = std::make_shared<TCancelamento>();
    TConexaoPropria::Resguardo resguardo;
    TCancelamento::Alcance elo;
    TResguardoGravacao(TConexaoPropria &propria, TCancelamento &envio)
        : resguardo(propria, *limite), elo(envio.Alcanca([l = limite] {
              // The wait repeats the send's cancel: a cancel the engine missed is sent again.
              if (l->Cancelado()) l->Repete();
              else l->CancelaApos(kGravacaoAposCancelarMs);
          })) {}
};

// One side of the send: a worker of the job service that owns a connection
// of its own (a connection belongs to the thread that opened it), with an
// exchange on it, a declaration and a copy of the dictionary. The user's
// windows share nothing with it: their statements never wait on its work
// nor take part in its transactions, and it never runs in theirs. Its
// questions reach them through the prompt service, handed back to the
// thread that waits for it (peloChamador) or else to the application's. The statement it runs is
// in reach of the send's token: a cancel stops it in the engine.
struct TLadoEnvio {
    std::unique_ptr<TDicionarioClass> dicionario;
    std::shared_ptr<TConexaoPropria> propria;
    std::unique_ptr<CityHallExchange> troca;
    std::unique_ptr<TEnvioDeclaracao> declaracao;
    std::exception_ptr erro;   // the opening's
    std::unique_ptr<TTrabalhador> trabalhador;   // last: it ends first

    // prepara (may be empty): on the worker, once its objects are made.
    TLadoEnvio(const QString &nome, const TConexao &principal, const CityHallExchange &origem,
               const std::shared_ptr<TCancelamento> &cancelamento, bool peloChamador,
               std::function<void(TLadoEnvio &)> prepara)
        : dicionario(origem.Dicionario ? std::make_unique<TDicionarioClass>(*origem.Dicionario)
                                       : std::make_unique<TDicionarioBase>()),
          propria(std::make_shared<TConexaoPropria>(principal, nome, cancelamento)) {
        trabalhador = TConexaoPropria::Trabalhador(
            propria,
            [this, sinal = &cancelamento->Sinal(), peloChamador, prepara = std::move(prepara)] {
                try {
                    if (peloChamador) PromptPeloChamador();
                    else PromptPelaAplicacao();
                    TConexao &conexao = propria->Conexao();
                    troca = std::make_unique<CityHallExchange>(&conexao, &conexao);
                    troca->Dicionario = dicionario.get();
                    declaracao = std::make_unique<TEnvioDeclaracao>(*troca);
                    declaracao->Dicionario = dicionario.get();
                    declaracao->Cancelamento = sinal;
                    declaracao->Lote = true;
                    if (prepara) prepara(*this);
                } catch (...) {
                    erro = std::current_exception();
                }
            },
            [this] { solta(); });
    }
    // On the worker.
    void solta() {
        declaracao.reset();
        troca.reset();
        propria->Fecha();
    }
};

// The send's workers: the send's own, and (a send of many taxpayer-months)
// the reader of the next month, which reads it while the current one is
// sent; the registration check travels on a worker of its own. The caller waits for each in the job service's one
// wait, under the input policy in force, and the send's token reaches the
// running exchange. Work that does not end within a bound after the cancel
// is given up with all it uses (Abandonado).
class TEnvioEmThread {
public:
    TEnvioEmThread(CityHallExchange &troca, const TConexao &principal, std::shared_ptr<TCancelamento> cancelamento,
                   bool comLeitor)
        : m_cancelamento(std::move(cancelamento)), m_avisa(troca.AguardandoResposta) {
        TCancelamento *c = m_cancelamento.get();
        const bool avisa = bool(m_avisa);
        m_envio = std::make_unique<TLadoEnvio>(
            QStringLiteral("sdbEnvio"), principal, troca, m_cancelamento, true,
            [this, c, avisa, vista = m_vista, parametros = ParametrosTroca(troca),
             confirma = troca.Aceita.Confirma](TLadoEnvio &l) {
                static_cast<ParametrosTroca &>(*l.troca) = parametros;
                l.troca->Cancelamento = &c->Sinal();
                l.troca->Cancelador = c;
                l.troca->Aceita.Recebida = [vista](const QByteArray &r, const QString &p, const QString &a) {
                    vista->Recebe(r, p, a);
                };
                l.troca->Aceita.Gravada = [vista](const QString &erro) { vista->Gravada(erro); };
                // The caller's own question, if any, is asked first, on the worker.
                l.troca->Aceita.Confirma = [vista, antes = confirma] {
                    if (antes && !antes()) return false;
                    return vista->Confirma();
                };
                l.troca->Aceita.Gravando = [&l, c]() -> std::shared_ptr<void> {
                    return std::make_shared<TResguardoGravacao>(*l.propria, *c);
                };
                if (avisa)
                    l.troca->AguardandoResposta = [this](bool esperando) {
                        QMetaObject::invokeMethod(&m_recebedor, [this, esperando] {
                            if (m_avisa) m_avisa(esperando);
                        }, Qt::QueuedConnection);
                    };
                // The parameters, the accountant and the server's set-up hold for the whole send.
                l.troca->FixaConfiguracao(true);
                l.declaracao->Rede = m_rede.get();
            });
        // The reader's connection opens at the same time as the send's. Its
        // work is waited for by the send's worker, which serves no hand-back.
        if (comLeitor)
            m_leitura = std::make_unique<TLadoEnvio>(QStringLiteral("sdbEnvioLeitura"), principal, troca, m_cancelamento,
                                                     false, nullptr);
    }
    // Closes on each worker what was made there and ends the threads.
    // False: something was given up, and this object stays to the process.
    bool Fecha() {
        // The send's side first: a month being read ahead ends after it.
        if (m_abandonado || !encerra(m_envio) || !encerra(m_leitura)) return false;
        m_rede.reset();   // its checks were all waited for by the send's side
        return true;
    }
    // What owns one: frees it, unless it was given up.
    struct Solta {
        void operator()(TEnvioEmThread *t) const {
            if (t->Fecha()) {
                delete t;
                return;
            }
            // Given up: its worker may still use it, so it is kept for the
            // rest of the process, where it can be seen, not dropped.
            static auto *abandonados = new std::vector<TEnvioEmThread *>;
            static std::mutex trava;
            std::lock_guard l(trava);
            abandonados->push_back(t);
        }
    };

    // Waits for the connections to open; the send's failure comes back.
    // False: given up.
    bool Abre() {
        const auto aberto = [](TLadoEnvio *l) {
            if (l->erro) std::rethrow_exception(l->erro);
        };
        auto envio = m_envio->trabalhador->Executa([l = m_envio.get(), aberto] { aberto(l); });
        std::future<void> leitura;
        if (m_leitura) leitura = m_leitura->trabalhador->Executa([l = m_leitura.get(), aberto] { aberto(l); });
        if (!espera(*m_envio, envio)) return false;
        if (m_leitura && !espera(*m_leitura, leitura)) return false;
        envio.get();
        if (m_leitura) {
            try {
                leitura.get();
                m_envio->declaracao->Leitor = m_leitura->declaracao.get();
                m_envio->declaracao->Leitura = m_leitura->trabalhador.get();
            } catch (...) {
                // Without a second connection (the server's limit, say) the
                // months are read in turn, as in a send of one.
                if (!encerra(m_leitura)) return false;
            }
        }
        return true;
    }

    // Runs f on the send's worker with its declaration; f's value, or its
    // exception, comes back. Nullopt: given up.
    template <class F>
    auto Executa(F f) -> std::optional<std::invoke_result_t<F, TEnvioDeclaracao &>> {
        auto futuro = m_envio->trabalhador->Executa([l = m_envio.get(), f = std::move(f)] { return f(*l->declaracao); });
        if (!espera(*m_envio, futuro)) return std::nullopt;
        return futuro.get();
    }

    // The last exchange's outcome, for the readers of the program's exchange.
    void CopiaResultado(CityHallExchange &troca) const {
        const CityHallExchange &t = *m_envio->troca;
        troca.FErroEnvio = t.FErroEnvio;
        troca.FStatusEnvio = t.FStatusEnvio;
        troca.FProtocoloRecebimento = t.FProtocoloRecebimento;
        troca.FEmissorNFSe = t.FEmissorNFSe;
        troca.FMensagemServidor = t.FMensagemServidor;
        troca.FRetornoServidor = t.FRetornoServidor;
    }

    // Before anything is said: the month being read ahead ends first, so no
    // reading holds its transaction while the user reads the message. Given
    // up after the cancel, it is set aside as the rest.
    void AguardaLeitura() {
        if (!m_leitura || m_leitura->trabalhador->Abandonado()) return;
        espera(*m_leitura, m_leitura->trabalhador->Executa([] {}));
    }

    // Something was given up: what it uses stays to the process (so does
    // this object), and nothing more reaches the caller.
    bool Abandonado() const { return m_abandonado; }
    // The reply the city hall took in the last exchange, when not stored.
    TRespostaEmVista &Vista() { return *m_vista; }

private:
    // The job service's one wait, for a job of a side. False: given up.
    template <class R>
    bool espera(TLadoEnvio &lado, const std::future<R> &futuro) {
        TEspera e;
        e.Cancelamento = m_cancelamento.get();
        e.GracaMs = kGracaMs;
        lado.trabalhador->Aguarda(futuro, e);
        if (lado.trabalhador->Abandonado()) {
            m_abandonado = true;
            m_avisa = nullptr;
        }
        return !m_abandonado;
    }
    // Frees on the side's worker what was made there, then ends it.
    bool encerra(std::unique_ptr<TLadoEnvio> &lado) {
        if (!lado) return true;
        auto futuro = lado->trabalhador->Executa([l = lado.get()] { l->solta(); });
        if (!espera(*lado, futuro)) return false;
        lado.reset();
        return true;
    }

    // After a cancel, how long the work gets to end: an exchange and a
    // statement end at once.
    static constexpr int kGracaMs = 10000;

    std::shared_ptr<TCancelamento> m_cancelamento;
    std::shared_ptr<TRespostaEmVista> m_vista = std::make_shared<TRespostaEmVista>();
    std::function<void(bool)> m_avisa;   // the window's, called on its thread
    QObject m_recebedor;                 // lives in the caller's thread
    // Where a taxpayer-month's registration check travels while the send's
    // worker reads the month; made before the sides that use it.
    std::unique_ptr<TTrabalhador> m_rede = std::make_unique<TTrabalhador>();
    std::unique_ptr<TLadoEnvio> m_envio;
    std::unique_ptr<TLadoEnvio> m_leitura;
    bool m_abandonado = false;
};

} // namespace

namespace envio {
QString ResumoFalhas(int n) {
    if (n == 1) return QStringLiteral("1 arquivo não foi enviado!\r\nVerifique o status do registro de coloração vermelha.");
    return QString::number(n) +
           QStringLiteral(" arquivo(s) não foram enviados!\r\nVerifique o status dos registros de coloração vermelha.");
}

QString AvisoProtocoloNaoGravado(const QString &cnpj, int mes, int ano, const QString &protocolo,
                                 const QString &motivo, const QString &arquivo, const QString &erroArquivo,
                                 bool talvezGravado) {
    const QString competencia = QStringLiteral("%1/%2").arg(mes, 2, 10, QChar(u'0')).arg(ano);
    QString t = "A prefeitura recebeu a declaração do contribuinte " + cnpj + " de " + competencia +
                " e deu o protocolo " + protocolo +
                (talvezGravado ? ", mas o banco de dados não confirmou a gravação do protocolo (" + motivo +
                                     "): ele pode ter sido gravado.\r\n"
                               : ", mas o protocolo não foi gravado no banco de dados (" + motivo + ").\r\n");
    t += arquivo.isEmpty()
             ? "A resposta da prefeitura não pôde ser guardada em arquivo (" + erroArquivo + "): anote o protocolo.\r\n"
             : "A resposta da prefeitura foi guardada em " + arquivo + ".\r\n";
    if (talvezGravado)
        return t + QStringLiteral("Confira a situação do mês antes de transmiti-lo de novo: se continuar como não "
                                  "transmitido, a prefeitura receberá o novo envio como retificação.");
    return t + QStringLiteral("O mês continua como não transmitido: ao transmiti-lo de novo, a prefeitura o receberá "
                              "como retificação.");
}

} // namespace envio

QList<int> LinhasVisiveis(const QList<TLinhaEnvio> &linhas, TFiltroGrade filtro) {
    QList<int> r;
    for (int i = 0; i < linhas.size(); ++i) {
        const QString &s = linhas[i].Status;
        bool ok = true;
        switch (filtro) {
        case TFiltroGrade::Nenhum: break;
        case TFiltroGrade::SemTransmissao: ok = s != envio::Transmitido; break;
        case TFiltroGrade::NaoTransmitido: ok = s.startsWith(envio::NaoTransmitido); break;
        case TFiltroGrade::ComTransmitido: ok = s.contains(envio::Transmitido); break;
        }
        if (ok) r << i;
    }
    return r;
}

QList<envio::TLinhaStatus> StatusDasLinhas(const QList<TLinhaEnvio> &linhas) {
    QList<envio::TLinhaStatus> r;
    for (const TLinhaEnvio &l : linhas) r.append({l.TRANSMITE, l.Status});
    return r;
}

int ConsultaColetiva(QList<TLinhaEnvio> &grade, int mes, int ano, bool complementar, bool somenteSemTransmissao,
                     TConexao *db) {
    struct Contribuinte { QString cnpj, nome, inscricao; };
    QList<Contribuinte> lista;
    {
        TQuery q(db);
        q.SetText(QStringLiteral("SELECT CAD_CNPJCPF, CAD_RAZSOCIAL, CAD_INSCMUNICIPAL FROM CADASTRO"
                                 " WHERE CAD_TIPOCADASTRO = 'EMC' ORDER BY CAD_CNPJCPF"));
        for (q.Open(); !q.Eof(); q.Next())
            lista.append({q.AsString(QStringLiteral("CAD_CNPJCPF")), q.AsString(QStringLiteral("CAD_RAZSOCIAL")),
                          q.AsString(QStringLiteral("CAD_INSCMUNICIPAL"))});
    }
    auto existe = [&](const QString &cnpj, bool semCaixa) {
        for (const TLinhaEnvio &l : grade)
            if (l.ANO == ano && l.MES == mes &&
                l.CAD_CNPJCPF.compare(cnpj, semCaixa ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
                return true;
        return false;
    };
    int contados = 0;
    // Read-only: the same few statements for every taxpayer stay prepared.
    TConsultasPreparadas consultas(db);
    for (const Contribuinte &c : lista) {
        const TEstadoMes e = PesquisaSeExisteRegistro(c.cnpj, mes, ano, complementar, consultas);
        if (e.Estado == 3 || (e.Estado == 2 && somenteSemTransmissao)) continue;
        ++contados;
        TLinhaEnvio l;
        l.RAZAOSOCIAL = c.nome;
        l.CAD_INSCMUNICIPAL = c.inscricao;
        l.MES = mes;
        l.ANO = ano;
        if (e.Estado == 2) {
            if (existe(c.cnpj, true)) continue;
            l.CAD_CNPJCPF = c.cnpj;
            l.Status = envio::Transmitido;
            l.Link = envio::LinkBoleto;
        } else {
            const QString digitos = SoNumero(c.cnpj);
            if (existe(digitos, false)) continue;
            l.CAD_CNPJCPF = digitos;
            l.GerarGuiaComplementar = e.Estado == 1 ? QStringLiteral("S") : QString();
            // The row's own number decides its explanatory status.
            const TEstadoMes proprio = digitos == c.cnpj ? e : PesquisaSeExisteRegistro(digitos, mes, ano, complementar, consultas);
            l.Status = envio::StatusColetivo(proprio);
        }
        grade << l;
    }
    return contados;
}

TThreadEnvio::TThreadEnvio(CityHallExchange &troca) : Atualiza(AtualizaPrograma), m_troca(troca) {}
TThreadEnvio::~TThreadEnvio() = default;

TConexao *TThreadEnvio::principal() const { return m_troca.Principal(); }

void TThreadEnvio::progresso(int pos, int max) {
    if (Progresso) Progresso(pos, max);
}

void TThreadEnvio::defineStatus(int linha, const QString &status) {
    if (!Linhas || linha < 0 || linha >= Linhas->size()) return;
    (*Linhas)[linha].Status = status;
    if (LinhaAlterada) LinhaAlterada(linha);
}

void TThreadEnvio::Cancela() {
    Terminate();
    if (Coletivo) {
        for (int i : std::as_const(Visiveis))
            if (!m_feitas.contains(i)) defineStatus(i, envio::Cancelado);
    } else if (m_rodando) {
        StatusIndividual = envio::Cancelado;
        defineStatus(0, envio::Cancelado);
    }
}

void TThreadEnvio::Terminate() {
    m_terminado = true;
    if (m_cancelamento) m_cancelamento->Cancela();
}

int TThreadEnvio::Execute() {
    if (m_rodando) return 0;
    m_rodando = true;
    m_terminado = false;
    m_cancelamento = std::make_shared<TCancelamento>();
    m_feitas.clear();
    m_atual = -1;
    LogGeral.clear();
    m_troca.FMensagemServidor.clear();
    int enviados = 0;
    bool versao = false;
    struct Final {
        TThreadEnvio &t;
        ~Final() {
            t.progresso(0, 0);
            t.m_terminado = true;
            t.m_rodando = false;
            if (!t.LogGeral.isEmpty() && t.MostraLog) t.MostraLog(t.LogGeral);
        }
    } final{*this};

    QString senha = TEnvioDeclaracao::VerificaSenhaTransmissao(principal());
    if (senha.trimmed().isEmpty()) {
        const bool confirmou = PedeSenha ? PedeSenha(senha)
                                         : prompt().input(QStringLiteral("Senha de transmissão"),
                                                          QStringLiteral("Digite a senha"), senha, true);
        if (!confirmou || senha.trimmed().isEmpty()) return 0;
    }

    // Opened at the first taxpayer-month that goes to the server.
    std::unique_ptr<TEnvioEmThread, TEnvioEmThread::Solta> trabalho;
    bool mostraErros = true;
    // What a taxpayer-month's send gives back from the worker.
    struct Feito {
        TResultadoEnvio r;
        QStringList log;
        bool mostraErros = true;
    };
    // The city hall took the month and it was not stored: the user gets its
    // protocol and what to do, the reply is kept in a file.
    auto naoGravada = [&](const TLinhaEnvio &l, const TRespostaEmVista::Pendente &p) {
        trabalho->AguardaLeitura();
        QString erroArquivo;
        // Kept by the exchange before its store; written here only when that failed.
        const QString arquivo = !p.arquivo.isEmpty() && QFile::exists(p.arquivo)
                                    ? p.arquivo
                                    : envio::GuardaRespostaAceita(p.resposta, l.CAD_CNPJCPF, l.MES, l.ANO, &erroArquivo);
        const QString motivo = m_cancelamento->Cancelado() ? QStringLiteral("o envio foi cancelado antes do fim da gravação")
                               : p.erro.isEmpty()           ? QStringLiteral("o banco de dados não respondeu")
                                                            : p.erro;
        prompt().warning(envio::AvisoProtocoloNaoGravado(l.CAD_CNPJCPF, l.MES, l.ANO, p.protocolo, motivo, arquivo,
                                                         erroArquivo, p.talvezGravada));
        TResultadoEnvio r;
        r.Status = p.talvezGravada ? envio::ProtocoloNaoConfirmado(p.protocolo, motivo)
                                   : envio::ProtocoloNaoGravado(p.protocolo, motivo);
        return r;
    };
    auto envia = [&](const TLinhaEnvio &l, const std::optional<TEnvioDeclaracao::Linha> &proximo) {
        TResultadoEnvio cancelado;
        cancelado.Status = envio::Cancelado;
        if (!trabalho) {
            trabalho.reset(new TEnvioEmThread(m_troca, *principal(), m_cancelamento, proximo.has_value()));
            if (!trabalho->Abre()) return cancelado;
        }
        if (trabalho->Abandonado()) return cancelado;
        trabalho->Vista().Limpa();
        // Copies only: work given up may outlive this call.
        const std::optional<Feito> feito =
            trabalho->Executa([senha, complementar = FComplementarSN, mes = mesDaLinha(l), proximo](TEnvioDeclaracao &d) {
                d.FSenhaTransmissao = senha;
                d.FComplementarSN = complementar;
                d.DefineMes(mes);
                d.ProximoMes = proximo;
                d.LogGeral.clear();
                Feito f;
                f.r = d.EnviaContribuinte();
                f.log = d.LogGeral;
                f.mostraErros = d.FMostraErros;
                return f;
            });
        // A reply the city hall took stays in view, whatever else happened.
        if (const auto pendente = feito ? trabalho->Vista().NaoGravada() : trabalho->Vista().Desiste())
            return naoGravada(l, *pendente);
        // Given up after the cancel: its rows are marked already.
        if (!feito) return cancelado;
        trabalho->CopiaResultado(m_troca);
        LogGeral << feito->log;
        mostraErros = feito->mostraErros;
        // The engine's error of a statement the cancel stopped is the cancel.
        if (feito->r.Erro && m_cancelamento->Cancelado()) return cancelado;
        return feito->r;
    };

    if (Coletivo) {
        if (!Linhas) return 0;
        bool reenvio = false;
        if (Retificar)
            for (int i : std::as_const(Visiveis)) {
                const QString s = (*Linhas)[i].Status;
                if (s.compare(envio::Enviada, Qt::CaseInsensitive) == 0 ||
                    s.compare(envio::Transmitido, Qt::CaseInsensitive) == 0)
                    reenvio = true;
            }
        const int maximo = int(Visiveis.size()) + 1;
        int pos = 1;
        progresso(pos, maximo);
        auto vai = [&](const TLinhaEnvio &l) {
            return l.TRANSMITE == QLatin1String("S") && (reenvio || !statusEnviado(l.Status));
        };
        for (qsizetype v = 0; v < Visiveis.size(); ++v) {
            const int i = Visiveis[v];
            if (m_terminado) break;
            m_atual = i;
            const TLinhaEnvio linha = (*Linhas)[i];
            if (!vai(linha)) {
                m_feitas << i;
                continue;
            }
            // The next row that goes: its month is read while this one's packet travels.
            std::optional<TEnvioDeclaracao::Linha> proximo;
            for (qsizetype w = v + 1; w < Visiveis.size() && !proximo; ++w)
                if (vai((*Linhas)[Visiveis[w]])) proximo = mesDaLinha((*Linhas)[Visiveis[w]]);
            const TResultadoEnvio r = envia(linha, proximo);
            m_feitas << i;
            if (r.Erro) {
                if (mostraErros) {
                    if (trabalho) trabalho->AguardaLeitura();
                    prompt().error(r.Mensagem);
                }
                continue;
            }
            if (r.VersaoInvalida) versao = true;
            defineStatus(i, r.Status);
            progresso(++pos, maximo);
            ProcessaEventos();
            ++enviados;
        }
        m_atual = -1;
        // Closed before anything is said: a month read ahead ends with it.
        trabalho.reset();
        if (versao) {
            progresso(0, 0);
            TEnvioDeclaracao::OfereceAtualizacao(Atualiza);
            return enviados;
        }
        progresso(0, 0);
        if (m_terminado) prompt().information(envio::Cancelado);
        if (enviados > 0) {
            const int n = envio::VerificaErroNoEnvio(StatusDasLinhas(*Linhas));
            prompt().information(n <= 0 ? envio::SucessoColetivo : envio::ResumoFalhas(n));
        }
    } else {
        if (FCNPJ.trimmed().isEmpty()) {
            prompt().information(envio::SemInscricao);
            return 0;
        }
        const QString inscricao = inscricaoMunicipal(FCNPJ, principal());
        const TEstadoMes e = PesquisaSeExisteRegistro(FCNPJ, FMes, FAno, FComplementarSN == QLatin1String("S"), principal());
        if (e.Estado == 3) {
            prompt().information(envio::SemMovimentoMes);
            return 0;
        }
        const bool reenvio = e.Estado == 2 && Retificar;
        if (e.Estado != 2 || reenvio) {
            progresso(1, 2);
            TLinhaEnvio l;
            l.CAD_CNPJCPF = FCNPJ;
            l.CAD_INSCMUNICIPAL = inscricao;
            l.GerarGuiaComplementar = FGeraGuiaComplementar;
            l.MES = FMes;
            l.ANO = FAno;
            l.RAZAOSOCIAL = FNomeContribuinte;
            const TResultadoEnvio r = envia(l, std::nullopt);
            if (r.Erro) {
                if (mostraErros) prompt().error(r.Mensagem);
            } else {
                StatusIndividual = r.Status;
                defineStatus(0, r.Status);
                if (r.VersaoInvalida) {
                    progresso(0, 0);
                    TEnvioDeclaracao::OfereceAtualizacao(Atualiza);
                    return 1;
                }
                enviados = 1;
                progresso(2, 2);
            }
            progresso(0, 0);
        }
        if (m_terminado) prompt().information(envio::Cancelado);
        if (reenvio) {
            const QList<envio::TLinhaStatus> linhas = Linhas ? StatusDasLinhas(*Linhas) : QList<envio::TLinhaStatus>();
            const int n = envio::VerificaErroNoEnvio(linhas, &StatusIndividual);
            if (enviados == 0 && !m_troca.FErroEnvio) {
                // Nothing failed, nothing to say: never "0 arquivo(s) não foram enviados!".
                if (n > 0) prompt().information(envio::ResumoFalhas(n));
            } else if (enviados >= 1 && n < 1) {
                prompt().information(envio::SucessoIndividual);
                MostraBoleto = true;
            }
        }
    }
    if (!m_troca.FMensagemServidor.trimmed().isEmpty()) {
        prompt().error(m_troca.FMensagemServidor);
        StatusIndividual = envio::ErroTransmissao;
    } else {
        MostraBoleto = true;
    }
    return enviados;
}

bool TThreadEnvio::SalvaEmDiretorio(const QString &pasta) {
    TEnvioDeclaracao declaracao(m_troca);
    declaracao.FSenhaTransmissao = TEnvioDeclaracao::VerificaSenhaTransmissao(principal());
    declaracao.FComplementarSN = FComplementarSN;
    declaracao.FGeraGuiaComplementar = FGeraGuiaComplementar;
    LogGeral.clear();
    auto salva = [&](const QString &cnpj, int mes, int ano, const QString &inscricao) {
        declaracao.FCNPJ = cnpj;
        declaracao.FInscricaoMunicipal = inscricao;
        declaracao.FMes = mes;
        declaracao.FAno = ano;
        declaracao.LogGeral.clear();
        const TResultadoPreparo r =
            declaracao.PreparaArquivo(false, QDir(pasta).filePath(TEnvioDeclaracao::NomeArquivo(cnpj, mes, ano)));
        LogGeral << declaracao.LogGeral;
        return r;
    };
    bool completo = true;
    if (Coletivo) {
        if (!Linhas) return false;
        for (int i = 0; i < Linhas->size(); ++i) {
            const TLinhaEnvio l = (*Linhas)[i];
            switch (salva(l.CAD_CNPJCPF, l.MES, l.ANO, l.CAD_INSCMUNICIPAL)) {
            case TResultadoPreparo::Feito: defineStatus(i, envio::SalvoEm + pasta); break;
            case TResultadoPreparo::SemMovimento: defineStatus(i, envio::SemMovimento); break;
            case TResultadoPreparo::Divergencia: defineStatus(i, envio::Divergencia); break;
            // Said already, and the same for every row: stop here.
            case TResultadoPreparo::SemParametros:
            case TResultadoPreparo::SemContador: completo = false; break;
            }
            if (!completo) break;
            ProcessaEventos();
        }
    } else {
        const TResultadoPreparo r = salva(FCNPJ, FMes, FAno, inscricaoMunicipal(FCNPJ, principal()));
        if (r == TResultadoPreparo::SemMovimento || r == TResultadoPreparo::Divergencia) StatusIndividual = m_troca.FStatusEnvio;
        completo = r == TResultadoPreparo::Feito;
    }
    if (completo && declaracao.FMostraErros) prompt().information(envio::GeradosNoDiretorio + pasta);
    if (!LogGeral.isEmpty() && MostraLog) MostraLog(LogGeral);
    return completo;
}
