/*
 * Runs the exchange with the city hall's server and turns each reply into the object's outcome
 * fields. Troca and EnviaRequisicao carry plain requests. EnviaPacote sends a built declaration
 * packet, and classificaResposta then sorts the reply by size, kind and protocol. For an accepted
 * month, classificaResposta keeps the reply on disk, imports it through geraBoleto and drops the
 * file once the import is committed. Every path goes through the private troca, which refuses a
 * second exchange on the same object and copies the object's ParametrosTroca into a fresh
 * TransporteTroca. configuraparaenvio must run before a send, and under FixaConfiguracao it and
 * the data folder are done once.
 */
#include "cityhallexchange.h"
#include "estadoenvio.h"
#include "leitorpacote.h"
#include "regrasretorno.h"
#include "respostapendente.h"
#include "foundation/logerro.h"
#include "foundation/support/apppaths.h"
#include "foundation/db/conexao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/inifile.h"
#include "foundation/db/query.h"
#include "foundation/support/textcodec.h"
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <utility>

CityHallExchange::CityHallExchange(TConexao *principal, TConexao *transmissao)
    : m_principal(principal), m_transmissao(transmissao) {}

// With no connection given, GetDatabase is used; Transmissao falls back to Principal, so with both
// null every read and write goes to one connection.
TConexao *CityHallExchange::Principal() const { return m_principal ? m_principal : GetDatabase(); }
TConexao *CityHallExchange::Transmissao() const { return m_transmissao ? m_transmissao : Principal(); }

// Re-reads host and port from PARAMETROS on every call, except while FixaConfiguracao is on and a
// first call has already read them.
void CityHallExchange::configuraparaenvio() {
    if (m_configuracaoFixa && m_configurado) return;
    TQuery q(Principal());
    q.SetText(QStringLiteral("SELECT * FROM PARAMETROS"));
    q.Open();
    Port = quint16(q.AsInteger(QStringLiteral("PRT_PORTA")));
    Host = q.AsString(QStringLiteral("PRT_ENDERECONET")).trimmed();
    const QString ini = AppPaths::file(QStringLiteral("CONFIGBD.INI"));
    if (QFile::exists(ini)) {
        TIniFile f(ini);
        // Time-outs are given in seconds, raised to at least 1 and stored in milliseconds:
        // TEMPOCONEXAO=0 gives 1000 ms, and an absent key gives 30000 ms. Without the INI file,
        // both keep their earlier values.
        TempoConexaoMs = qMax(1, f.ReadInteger(QStringLiteral("TROCA"), QStringLiteral("TEMPOCONEXAO"), 30)) * 1000;
        TempoRespostaMs = qMax(1, f.ReadInteger(QStringLiteral("TROCA"), QStringLiteral("TEMPORESPOSTA"), 120)) * 1000;
    }
    m_configurado = true;
}

void CityHallExchange::garantePastaDados() {
    // Asked of the file system once per send of many months, not per packet.
    if (m_configuracaoFixa && m_pastaDados) return;
    AppPaths::folder(QStringLiteral("Dados"));
    m_pastaDados = true;
}

// EnviaRequisicao uses this form; EnviaPacote calls troca directly so that a late cancel can spare
// an accepted declaration.
QByteArray CityHallExchange::Troca(const QByteArray &requisicao) {
    QByteArray resposta = troca(requisicao);
    // A cancel that came with the last bytes still wins: nothing is read from the reply.
    if (Cancelamento && Cancelamento->load()) throw ETarefaCancelada(TransporteTroca::textoCancelado());
    return resposta;
}

// Checks the cancel flag before anything is opened, then marks the object busy. The Fim guard
// clears m_emTroca on return or throw, so a failed exchange does not block the next one.
QByteArray CityHallExchange::troca(const QByteArray &requisicao) {
    if (Cancelamento && Cancelamento->load()) throw ETarefaCancelada(TransporteTroca::textoCancelado());
    if (m_emTroca) throw Exception(QStringLiteral("já há uma troca com o servidor em andamento"));
    m_emTroca = true;
    struct Fim {
        bool &f;
        ~Fim() { f = false; }
    } fim{m_emTroca};
    TransporteTroca t;
    // Only the ParametrosTroca part of this object is copied into the transport; the outcome
    // fields stay out of its reach.
    static_cast<ParametrosTroca &>(t) = *this;
    // Sends AguardandoResposta(false) when the exchange ends only if true was sent, whether
    // executa returns or throws. It is destroyed before Fim, so m_emTroca is still set during that
    // call.
    struct FimEspera {
        const std::function<void(bool)> &avisa;
        bool esperando = false;
        ~FimEspera() {
            if (esperando && avisa) avisa(false);
        }
    } espera{AguardandoResposta};
    // Taken out before the exchange, so EnquantoAguarda serves this exchange at most once and is
    // dropped even when no reply is ever awaited.
    std::function<void()> enquanto = std::exchange(EnquantoAguarda, nullptr);
    QObject::connect(&t, &TransporteTroca::aguardandoResposta, &t, [&espera, &enquanto] {
        espera.esperando = true;
        if (espera.avisa) espera.avisa(true);
        // Clearing the local before the call keeps a repeated aguardandoResposta signal from
        // running it twice.
        if (enquanto) std::exchange(enquanto, nullptr)();
    });
    return t.executa(requisicao);
}

QStringList CityHallExchange::EnviaRequisicao(const QStringList &linhasRequisicao) {
    configuraparaenvio();
    // The reply's lines are returned without touching FRetornoServidor.
    return retorno::linhasDe(Troca(textoRequisicao(linhasRequisicao)));
}

QString CityHallExchange::pegaApenasoValor(const QString &linha) { return retorno::pegaApenasoValor(linha); }

// FRetornoServidor is replaced with this reply's lines before the lookup, so later readers see
// this reply.
QString CityHallExchange::ConsultaValores(const QByteArray &resposta, const QString &nome) {
    FRetornoServidor = retorno::linhasDe(resposta);
    return retorno::ConsultaValoresLinhas(FRetornoServidor, nome);
}

// A blank value leaves ProximoNumRecibo unchanged; " 42 " is stored as 42, and "4A" throws,
// leaving it unchanged.
void CityHallExchange::RecebeRetornoReciboRetencao(const QByteArray &resposta) {
    const QString v = ConsultaValores(resposta, QStringLiteral("PROXIMONUMRECIBO")).trimmed();
    if (v.isEmpty()) return;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok) throw Exception("'" + v + "' não é um número de recibo válido");
    ProximoNumRecibo = n;
}

QStringList CityHallExchange::RequisicaoSituacaoCadastral(const QString &senha, const QString &cnpjCpf,
                                                          const QString &crcContador, const QString &cnpjContador,
                                                          const QString &emailContador, const QString &inscMunicipal,
                                                          const QString &versao) {
    QStringList l;
    adicionaTag(l, QStringLiteral("TIPOREGISTRO"), QStringLiteral("SITUACAOCADASTRAL"));
    adicionaTag(l, QStringLiteral("SENHA_TRANSMISSAO"), senha);
    adicionaTag(l, QStringLiteral("CAD_CNPJCPF"), cnpjCpf);
    // The same CNPJ/CPF goes out under both CAD_CNPJCPF and INSCRICAO.
    adicionaTag(l, QStringLiteral("INSCRICAO"), cnpjCpf);
    adicionaTag(l, QStringLiteral("CRCCONTADOR"), crcContador);
    adicionaTag(l, QStringLiteral("CNPJCGCCONTADOR"), cnpjContador);
    adicionaTag(l, QStringLiteral("EMAILCONTADOR"), emailContador);
    adicionaTag(l, QStringLiteral("CAD_INSCMUNICIPAL"), inscMunicipal);
    // An empty versao means the running program's version from versaoPrograma.
    adicionaTag(l, QStringLiteral("VERSAO"), versao.isEmpty() ? versaoPrograma() : versao);
    return l;
}

QStringList CityHallExchange::RequisicaoAtualizacaoDados(const QString &cnpjContador, const QString &emailContador,
                                                         const QString &versao) {
    QStringList l;
    adicionaTag(l, QStringLiteral("TIPOREGISTRO"), QStringLiteral("ATUALIZACAO_DADOS"));
    adicionaTag(l, QStringLiteral("VERSAO"), versao.isEmpty() ? versaoPrograma() : versao);
    adicionaTag(l, QStringLiteral("CNPJ_CONTADOR"), cnpjContador);
    adicionaTag(l, QStringLiteral("EMAILCONTADOR"), emailContador);
    return l;
}

QStringList CityHallExchange::RequisicaoVersaoAtual(const QString &versao) {
    QStringList l;
    adicionaTag(l, QStringLiteral("TIPOREGISTRO"), QStringLiteral("VERSAOATUAL"));
    adicionaTag(l, QStringLiteral("VERSAO"), (versao.isEmpty() ? versaoPrograma() : versao).trimmed());
    return l;
}

// A reply is accepted only if it is a declaration reply longer than 1150 bytes with a non-empty
// PROTOCOLORECEBIMENTO. A 1200-byte declaration reply with a protocol passes; the same reply at
// 1100 bytes does not.
bool CityHallExchange::aceita(const QByteArray &resposta, const QStringList &linhas, const QString &tipo) {
    return resposta.size() > 1150 && tipo.trimmed().toUpper() == kTipoDeclaracao &&
           !retorno::ConsultaValoresLinhas(linhas, QStringLiteral("PROTOCOLORECEBIMENTO")).isEmpty();
}

void CityHallExchange::classificaResposta(const QByteArray &resposta, const QStringList &linhas, const QString &tipo,
                                          const TContextoEnvio &ctx) {
    FRetornoServidor = linhas;
    // A reply under 500 bytes sets only FStatusEnvio, to its lines joined with CRLF and
    // right-trimmed; FErroEnvio stays as the caller left it.
    if (resposta.size() < 500) {
        FStatusEnvio = retorno::trimRight(FRetornoServidor.join(QStringLiteral("\r\n")));
        return;
    }
    auto valor = [this](const QString &nome) { return retorno::ConsultaValoresLinhas(FRetornoServidor, nome); };
    FProtocoloRecebimento = valor(QStringLiteral("PROTOCOLORECEBIMENTO"));
    FEmissorNFSe = valor(QStringLiteral("PTL_EMISSORNFSE"));
    const QString kind = tipo.trimmed().toUpper();
    if (aceita(resposta, linhas, tipo)) {
        FMensagemServidor = valor(QStringLiteral("MENSAGEM"));
        FRespostaAceita = true;
        // On the disk before the store: a crash before its commit still finds it at the next start.
        envio::TRespostaPendente id;
        // When the reply's own identification cannot be read, it is kept under the month and year
        // of ctx.
        if (!envio::LeRespostaAceita(linhas, id)) {
            id.Mes = ctx.Mes;
            id.Ano = ctx.Ano;
        }
        QString erroArquivo;
        ArquivoResposta = envio::GuardaRespostaAceita(resposta, id.CNPJ, id.Mes, id.Ano, &erroArquivo);
        // An empty path means the file could not be written. The import still runs, and only the
        // log hears of it; a failure of the log itself is ignored.
        if (ArquivoResposta.isEmpty()) {
            try {
                GravaLogException("A resposta da prefeitura (protocolo " + FProtocoloRecebimento +
                                  ") não pôde ser guardada em arquivo: " + erroArquivo);
            } catch (...) {
                // The store below still keeps the protocol.
            }
        }
        // Recebida runs before the import, so its owner holds the protocol even if the import
        // later fails or never ends.
        if (Aceita.Recebida) Aceita.Recebida(resposta, FProtocoloRecebimento, ArquivoResposta);
        QStringList alteradas;
        try {
            // The guard from Gravando lives only inside this try. It is released when geraBoleto
            // returns or throws, before the handler and before the commit check.
            const std::shared_ptr<void> resguardo = Aceita.Gravando ? Aceita.Gravando() : nullptr;
            alteradas = geraBoleto(FRetornoServidor, ctx.DatasetsBoleto);
        } catch (const std::exception &e) {
            // The city hall took the month: its protocol is said, not an error alone.
            const QString erro = LogErro::MensagemExcecao(e);
            // On failure the file in ArquivoResposta is kept, and the status names the protocol
            // together with the error.
            FStatusEnvio = envio::ProtocoloNaoGravado(FProtocoloRecebimento, erro);
            try {
                GravaLogException(FStatusEnvio);
            } catch (...) {
                // The log is a copy: the status and the sender say it.
            }
            FErroEnvio = true;
            if (Aceita.Gravada) Aceita.Gravada(erro);
            return;
        }
        // Committed (unless a caller's transaction holds it: the next start finds it stored then).
        if (!Transmissao()->InTransaction()) {
            envio::DescartaRespostaAceita(ArquivoResposta);
            ArquivoResposta.clear();
        }
        if (Aceita.Gravada) Aceita.Gravada(QString());
        // An empty list means no note changed since the send read it; otherwise the status names
        // the changed notes.
        FStatusEnvio = alteradas.isEmpty() ? envio::Transmitido : envio::NotasAlteradasNoEnvio(alteradas);
    } else if (kind == kTipoReciboRetencao) {
        RecebeRetornoReciboRetencao(resposta);
    } else if (kind == kTipoDeclaracao) {
        FMensagemServidor = valor(QStringLiteral("MENSAGEM"));
        // A declaration reply without a protocol, or of 1150 bytes or less, ends as an error
        // status carrying its MENSAGEM.
        FStatusEnvio = "Erro - " + FMensagemServidor;
    }
}

// Builds the packet once (ctx reaches both the builder and the send), then either sends it and
// classifies the reply or writes it to arquivo.
void CityHallExchange::GeraArquivoXml(const QString &cnpjCpf, const QList<const TMemTable *> &datasets,
                                      const QStringList &nomes, bool enviar, const QString &arquivo,
                                      const QString &senha, const QString &tipo, int complementar,
                                      const TContextoEnvio &ctx) {
    const QByteArray texto = GeraPacoteRequisicao(tipo, cnpjCpf, senha, complementar, datasets, nomes, ctx);
    if (enviar) EnviaPacote(texto, tipo, ctx);
    else GravaPacote(texto, arquivo);
}

void CityHallExchange::GravaPacote(const QByteArray &texto, const QString &arquivo) {
    garantePastaDados();
    // QSaveFile writes a temporary file and replaces arquivo only on commit, so a failed or short
    // write never leaves a partial packet. Any failing step throws with the device's error text.
    QSaveFile f(arquivo);
    // The packet carries the transmission key: readable by its owner only.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(texto) != texto.size() || !f.commit())
        throw Exception("Não foi possível gravar o arquivo " + arquivo + ": " + f.errorString());
}

void CityHallExchange::EnviaPacote(const QByteArray &texto, const QString &tipo, const TContextoEnvio &ctx) {
    garantePastaDados();
    // These are reset for this packet before anything can fail.
    FErroEnvio = false;
    FRespostaAceita = false;
    ArquivoResposta.clear();
    QByteArray resposta;
    QStringList linhas;
    // Taken out before the try, so AposResposta belongs to this packet only and is dropped even
    // when the exchange fails first.
    const std::function<void()> aposResposta = std::exchange(AposResposta, nullptr);
    try {
        configuraparaenvio();
        resposta = troca(texto);
        linhas = retorno::linhasDe(resposta);
        // A cancel that came with the last bytes wins, unless the city hall
        // took the month: that reply is stored, or at least said.
        if (Cancelamento && Cancelamento->load() && !aceita(resposta, linhas, tipo))
            throw ETarefaCancelada(TransporteTroca::textoCancelado());
        // Runs only for a reply that arrived whole and passed the cancel check, and before the
        // import.
        if (aposResposta) aposResposta();
        classificaResposta(resposta, linhas, tipo, ctx);
    } catch (const Exception &e) {
        // Both exception kinds, including those escaping classificaResposta, end as "Problemas no
        // arquivo [...]" with FErroEnvio set.
        FStatusEnvio = "Problemas no arquivo [" + e.Message() + "]";
        FErroEnvio = true;
    } catch (const std::exception &e) {
        FStatusEnvio = "Problemas no arquivo [" + QString::fromLocal8Bit(e.what()) + "]";
        FErroEnvio = true;
    }
    // Recomputed after classification and after any caught failure: an empty reply clears it, and
    // a reply that arrived still yields its MENSAGEM.
    FMensagemServidor = resposta.isEmpty() ? QString() : retorno::ConsultaValoresLinhas(linhas, QStringLiteral("MENSAGEM"));
    // Runs after a success or a caught failure alike.
    if (AposTroca) AposTroca();
}
