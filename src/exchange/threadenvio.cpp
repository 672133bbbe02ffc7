#include "threadenvio.h"
#include "cityhallexchange.h"
#include "consultaspreparadas.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include "foundation/support/promptaplicacao.h"
#include "foundation/support/rotinas.h"
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>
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

// The send's own thread, with a connection of its own (cloned from the main
// one and opened there: a connection belongs to the thread that opened it),
// an exchange on that connection and a copy of the dictionary. The user's
// windows share nothing with it: their statements never wait on its work nor
// take part in its transactions, and it never runs in theirs. Its questions
// reach them through the prompt service.
class TEnvioEmThread {
public:
    // comLeitor: a send of many taxpayer-months, whose next month is read on
    // a connection and thread of their own while the current one is sent.
    TEnvioEmThread(CityHallExchange &troca, const TConexao &principal, const std::atomic<bool> *cancelamento,
                   bool comLeitor)
        : m_conexao(std::make_unique<TConexao>(QStringLiteral("sdbEnvio"))),
          m_dicionario(copiaDicionario(troca)) {
        principal.CloneTo(*m_conexao);
        m_conexao->moveToThread(&m_thread);
        m_contexto.moveToThread(&m_thread);
        m_contextoRede.moveToThread(&m_threadRede);
        m_thread.start();
        m_threadRede.start();
        const std::function<void(bool)> avisa = troca.AguardandoResposta;
        const ParametrosTroca parametros = troca;
        try {
            QList<Tarefa> tarefas = {{[&] {
                PromptPelaAplicacao();
                m_conexao->Open();
                m_troca = std::make_unique<CityHallExchange>(m_conexao.get(), m_conexao.get());
                static_cast<ParametrosTroca &>(*m_troca) = parametros;
                m_troca->Cancelamento = cancelamento;
                m_troca->Dicionario = m_dicionario.get();
                if (avisa)
                    m_troca->AguardandoResposta = [this, avisa](bool esperando) {
                        QMetaObject::invokeMethod(&m_recebedor, [avisa, esperando] { avisa(esperando); }, Qt::QueuedConnection);
                    };
                // The parameters, the accountant and the server's set-up hold for the whole send.
                m_troca->FixaConfiguracao(true);
                m_declaracao = std::make_unique<TEnvioDeclaracao>(*m_troca);
                m_declaracao->Dicionario = m_dicionario.get();
                m_declaracao->Cancelamento = cancelamento;
                m_declaracao->Lote = true;
                m_declaracao->Rede = &m_contextoRede;
            }, &m_contexto}};
            // The reader's connection opens at the same time as the send's.
            bool semLeitor = false;
            if (comLeitor) try {
                m_conexaoLeitura = std::make_unique<TConexao>(QStringLiteral("sdbEnvioLeitura"));
                m_dicionarioLeitura = copiaDicionario(troca);
                principal.CloneTo(*m_conexaoLeitura);
                m_conexaoLeitura->moveToThread(&m_threadLeitura);
                m_contextoLeitura.moveToThread(&m_threadLeitura);
                m_threadLeitura.start();
                tarefas.append({[&] {
                    try {
                        PromptPelaAplicacao();
                        m_conexaoLeitura->Open();
                        m_trocaLeitura = std::make_unique<CityHallExchange>(m_conexaoLeitura.get(), m_conexaoLeitura.get());
                        m_trocaLeitura->Dicionario = m_dicionarioLeitura.get();
                        m_leitor = std::make_unique<TEnvioDeclaracao>(*m_trocaLeitura);
                        m_leitor->Dicionario = m_dicionarioLeitura.get();
                        m_leitor->Cancelamento = cancelamento;
                        m_leitor->Lote = true;
                    } catch (...) {
                        semLeitor = true;
                    }
                }, &m_contextoLeitura});
            } catch (...) {
                semLeitor = true;
            }
            Executa(tarefas);
            if (semLeitor) {
                // Without a second connection (the server's limit, say) the
                // months are read in turn, as in a send of one.
                encerraLeitor();
            } else if (m_leitor) {
                m_declaracao->Leitor = m_leitor.get();
                m_declaracao->RedeLeitura = &m_contextoLeitura;
            }
        } catch (...) {
            fecha();
            throw;
        }
    }
    ~TEnvioEmThread() { fecha(); }

    // Runs fn on the thread (or on onde's); the caller waits in an event
    // loop, so its windows paint and take the cancel meanwhile. fn's
    // exception comes back.
    void Executa(const std::function<void()> &fn, QObject *onde = nullptr) { Executa({{fn, onde ? onde : &m_contexto}}); }
    // A job and the object of the thread it runs on.
    using Tarefa = std::pair<std::function<void()>, QObject *>;
    // The jobs run at once, each on its thread; the caller waits for them all
    // as above. The first exception to come back is rethrown.
    void Executa(const QList<Tarefa> &tarefas) {
        std::exception_ptr erro;
        qsizetype faltam = tarefas.size();
        QEventLoop espera;
        for (const auto &[fn, onde] : tarefas)
            QMetaObject::invokeMethod(onde, [&, fn] {
                std::exception_ptr e;
                try {
                    fn();
                } catch (...) {
                    e = std::current_exception();
                }
                QMetaObject::invokeMethod(&m_recebedor, [&, e] {
                    if (e && !erro) erro = e;
                    if (--faltam == 0) espera.quit();
                }, Qt::QueuedConnection);
            }, Qt::QueuedConnection);
        while (faltam > 0) espera.exec();
        if (erro) std::rethrow_exception(erro);
    }

    // Used on the thread only, inside Executa.
    TEnvioDeclaracao &Declaracao() { return *m_declaracao; }
    // The last exchange's outcome, for the readers of the program's exchange.
    void CopiaResultado(CityHallExchange &troca) const {
        troca.FErroEnvio = m_troca->FErroEnvio;
        troca.FStatusEnvio = m_troca->FStatusEnvio;
        troca.FProtocoloRecebimento = m_troca->FProtocoloRecebimento;
        troca.FEmissorNFSe = m_troca->FEmissorNFSe;
        troca.FMensagemServidor = m_troca->FMensagemServidor;
        troca.FRetornoServidor = m_troca->FRetornoServidor;
    }

private:
    static std::unique_ptr<TDicionarioClass> copiaDicionario(const CityHallExchange &troca) {
        return troca.Dicionario ? std::make_unique<TDicionarioClass>(*troca.Dicionario) : std::make_unique<TDicionarioBase>();
    }
    // Frees on the thread what was made there, then ends the thread.
    void encerra(QThread &t, QObject *onde, const std::function<void()> &solta) {
        if (!t.isRunning()) return;
        try {
            Executa(solta, onde);
        } catch (...) {
        }
        t.quit();
        t.wait();
    }
    void encerraLeitor() {
        const auto solta = [&] {
            m_leitor.reset();
            m_trocaLeitura.reset();
            m_conexaoLeitura.reset();
        };
        if (m_threadLeitura.isRunning()) encerra(m_threadLeitura, &m_contextoLeitura, solta);
        else solta();
    }
    void fecha() {
        encerra(m_thread, nullptr, [&] {
            m_declaracao.reset();
            m_troca.reset();
            m_conexao.reset();
        });
        // After the send's thread: a month being read ahead ends first.
        encerraLeitor();
        m_threadRede.quit();
        m_threadRede.wait();
    }

    QThread m_thread;
    QObject m_contexto;    // lives in the thread
    // Where a taxpayer-month's registration check travels while the send's
    // thread reads the month.
    QThread m_threadRede;
    QObject m_contextoRede;
    // Where the next taxpayer-month is read while the current one is sent.
    QThread m_threadLeitura;
    QObject m_contextoLeitura;
    QObject m_recebedor;   // lives in the caller's thread
    std::unique_ptr<TConexao> m_conexao;
    std::unique_ptr<TDicionarioClass> m_dicionario;
    std::unique_ptr<CityHallExchange> m_troca;
    std::unique_ptr<TEnvioDeclaracao> m_declaracao;
    std::unique_ptr<TConexao> m_conexaoLeitura;
    std::unique_ptr<TDicionarioClass> m_dicionarioLeitura;
    std::unique_ptr<CityHallExchange> m_trocaLeitura;
    std::unique_ptr<TEnvioDeclaracao> m_leitor;
};

} // namespace

namespace envio {
QString ResumoFalhas(int n) {
    if (n == 1) return QStringLiteral("1 arquivo não foi enviado!\r\nVerifique o status do registro de coloração vermelha.");
    return QString::number(n) +
           QStringLiteral(" arquivo(s) não foram enviados!\r\nVerifique o status dos registros de coloração vermelha.");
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
    m_terminado = true;
    if (Coletivo) {
        for (int i : std::as_const(Visiveis))
            if (!m_feitas.contains(i)) defineStatus(i, envio::Cancelado);
    } else if (m_rodando) {
        StatusIndividual = envio::Cancelado;
        defineStatus(0, envio::Cancelado);
    }
}

int TThreadEnvio::Execute() {
    if (m_rodando) return 0;
    m_rodando = true;
    m_terminado = false;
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
    std::optional<TEnvioEmThread> trabalho;
    bool mostraErros = true;
    auto envia = [&](const TLinhaEnvio &l, const std::optional<TEnvioDeclaracao::Linha> &proximo) {
        if (!trabalho) trabalho.emplace(m_troca, *principal(), &m_terminado, proximo.has_value());
        TResultadoEnvio r;
        QStringList log;
        trabalho->Executa([&] {
            TEnvioDeclaracao &declaracao = trabalho->Declaracao();
            declaracao.FSenhaTransmissao = senha;
            declaracao.FComplementarSN = FComplementarSN;
            declaracao.DefineMes(mesDaLinha(l));
            declaracao.ProximoMes = proximo;
            declaracao.LogGeral.clear();
            r = declaracao.EnviaContribuinte();
            log = declaracao.LogGeral;
            mostraErros = declaracao.FMostraErros;
        });
        trabalho->CopiaResultado(m_troca);
        LogGeral << log;
        return r;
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
                if (mostraErros) prompt().error(r.Mensagem);
                continue;
            }
            if (r.VersaoInvalida) versao = true;
            defineStatus(i, r.Status);
            progresso(++pos, maximo);
            QCoreApplication::processEvents();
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
            QCoreApplication::processEvents();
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
