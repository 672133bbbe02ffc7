#include "cityhallexchange.h"
#include "regrasretorno.h"
#include "foundation/apppaths.h"
#include "foundation/conexao.h"
#include "foundation/excecao.h"
#include "foundation/globais.h"
#include "foundation/inifile.h"
#include "foundation/query.h"
#include "foundation/textcodec.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTcpSocket>
#include <QtEndian>

CityHallExchange::CityHallExchange(TConexao *principal, TConexao *transmissao)
    : m_principal(principal), m_transmissao(transmissao) {}

TConexao *CityHallExchange::Principal() const { return m_principal ? m_principal : GetDatabase(); }
TConexao *CityHallExchange::Transmissao() const { return m_transmissao ? m_transmissao : Principal(); }

void CityHallExchange::configuraparaenvio() {
    TQuery q(Principal());
    q.SetText(QStringLiteral("SELECT * FROM PARAMETROS"));
    q.Open();
    Port = quint16(q.AsInteger(QStringLiteral("PRT_PORTA")));
    Host = q.AsString(QStringLiteral("PRT_ENDERECONET")).trimmed();
    const QString ini = AppPaths::file(QStringLiteral("CONFIGBD.INI"));
    if (QFile::exists(ini)) {
        TIniFile f(ini);
        TempoConexaoMs = qMax(1, f.ReadInteger(QStringLiteral("TROCA"), QStringLiteral("TEMPOCONEXAO"), 30)) * 1000;
        TempoRespostaMs = qMax(1, f.ReadInteger(QStringLiteral("TROCA"), QStringLiteral("TEMPORESPOSTA"), 120)) * 1000;
    }
}

static QString textoErroSocket(const QTcpSocket &s) {
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexão recusada pelo servidor");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("servidor não encontrado");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("o servidor fechou a conexão");
    case QAbstractSocket::NetworkError: return QStringLiteral("falha na rede");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tempo esgotado");
    default: return s.errorString();
    }
}

// Reads exactly n bytes before the deadline.
static QByteArray leExato(QTcpSocket &s, qint64 n, const QDeadlineTimer &prazo, const char *oQue) {
    QByteArray buf;
    buf.reserve(int(qMin<qint64>(n, 1 << 20)));
    while (buf.size() < n) {
        if (s.bytesAvailable() > 0) {
            buf += s.read(n - buf.size());
            continue;
        }
        if (s.state() != QAbstractSocket::ConnectedState)
            throw Exception(QStringLiteral("o servidor fechou a conexão com a resposta incompleta (%1: %2 de %3 bytes)")
                                .arg(QString::fromUtf8(oQue)).arg(buf.size()).arg(n));
        const qint64 resta = prazo.remainingTime();
        if (resta == 0 || !s.waitForReadyRead(int(qMin<qint64>(resta, INT_MAX)))) {
            if (s.bytesAvailable() > 0) continue;
            if (s.error() == QAbstractSocket::SocketTimeoutError || prazo.hasExpired())
                throw Exception(QStringLiteral("tempo esgotado aguardando a resposta do servidor (%1: %2 de %3 bytes)")
                                    .arg(QString::fromUtf8(oQue)).arg(buf.size()).arg(n));
            throw Exception(QStringLiteral("o servidor fechou a conexão com a resposta incompleta (%1: %2 de %3 bytes)")
                                .arg(QString::fromUtf8(oQue)).arg(buf.size()).arg(n));
        }
    }
    return buf;
}

QByteArray CityHallExchange::Troca(const QByteArray &requisicao) {
    if (Host.isEmpty() || Port == 0)
        throw Exception(QStringLiteral("endereço ou porta do servidor não informados nos parâmetros"));
    QTcpSocket s;
    s.connectToHost(Host, Port);
    if (!s.waitForConnected(TempoConexaoMs)) {
        const QString motivo = s.error() == QAbstractSocket::SocketTimeoutError ? QStringLiteral("tempo esgotado")
                                                                                  : textoErroSocket(s);
        s.abort();
        throw Exception(QStringLiteral("não foi possível conectar a %1:%2 (%3)").arg(Host).arg(Port).arg(motivo));
    }
    QByteArray quadro(4, '\0');
    qToBigEndian<quint32>(quint32(requisicao.size()), quadro.data());
    quadro += requisicao;
    const QDeadlineTimer prazo(TempoRespostaMs);
    s.write(quadro);
    while (s.bytesToWrite() > 0) {
        if (!s.waitForBytesWritten(int(qMax<qint64>(1, prazo.remainingTime())))) {
            const QString motivo = textoErroSocket(s);
            s.abort();
            throw Exception(QStringLiteral("falha ao enviar ao servidor (%1)").arg(motivo));
        }
    }
    try {
        const QByteArray cab = leExato(s, 4, prazo, "cabeçalho");
        const quint32 n = qFromBigEndian<quint32>(cab.constData());
        if (qint64(n) > TamanhoMaximoResposta)
            throw Exception(QStringLiteral("resposta do servidor com tamanho inválido (%1 bytes)").arg(n));
        QByteArray corpo = leExato(s, n, prazo, "resposta");
        s.abort();
        return corpo;
    } catch (...) {
        s.abort();
        throw;
    }
}

QStringList CityHallExchange::EnviaRequisicao(const QStringList &linhasRequisicao) {
    configuraparaenvio();
    return retorno::linhasDe(Troca(textoRequisicao(linhasRequisicao)));
}

QString CityHallExchange::pegaApenasoValor(const QString &linha) { return retorno::pegaApenasoValor(linha); }

QString CityHallExchange::ConsultaValores(const QByteArray &resposta, const QString &nome) {
    FRetornoServidor = retorno::linhasDe(resposta);
    return retorno::ConsultaValoresLinhas(FRetornoServidor, nome);
}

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
    adicionaTag(l, QStringLiteral("INSCRICAO"), cnpjCpf);
    adicionaTag(l, QStringLiteral("CRCCONTADOR"), crcContador);
    adicionaTag(l, QStringLiteral("CNPJCGCCONTADOR"), cnpjContador);
    adicionaTag(l, QStringLiteral("EMAILCONTADOR"), emailContador);
    adicionaTag(l, QStringLiteral("CAD_INSCMUNICIPAL"), inscMunicipal);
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

void CityHallExchange::classificaResposta(const QByteArray &resposta, const QString &tipo, const TContextoEnvio &ctx) {
    if (resposta.size() < 500) {
        FRetornoServidor = retorno::linhasDe(resposta);
        FStatusEnvio = retorno::trimRight(FRetornoServidor.join(QStringLiteral("\r\n")));
        return;
    }
    FProtocoloRecebimento = ConsultaValores(resposta, QStringLiteral("PROTOCOLORECEBIMENTO"));
    FEmissorNFSe = ConsultaValores(resposta, QStringLiteral("PTL_EMISSORNFSE"));
    const QString kind = tipo.trimmed().toUpper();
    if (resposta.size() > 1150 && !FProtocoloRecebimento.isEmpty() && kind == kTipoDeclaracao) {
        FMensagemServidor = ConsultaValores(resposta, QStringLiteral("MENSAGEM"));
        GeraBoleto(toWin1252(FRetornoServidor.join(QStringLiteral("\r\n"))), ctx.DatasetsBoleto);
        FStatusEnvio = QStringLiteral("Transmitido");
    } else if (kind == kTipoReciboRetencao) {
        RecebeRetornoReciboRetencao(resposta);
    } else if (kind == kTipoDeclaracao) {
        FMensagemServidor = ConsultaValores(resposta, QStringLiteral("MENSAGEM"));
        FStatusEnvio = "Erro - " + FMensagemServidor;
    }
}

void CityHallExchange::GeraArquivoXml(const QString &cnpjCpf, const QList<const TMemTable *> &datasets,
                                      const QStringList &nomes, bool enviar, const QString &arquivo,
                                      const QString &senha, const QString &tipo, int complementar,
                                      const TContextoEnvio &ctx) {
    AppPaths::folder(QStringLiteral("Dados"));
    const QStringList pacote = GeraPacote(tipo, cnpjCpf, senha, complementar, datasets, nomes, ctx);
    const QByteArray texto = textoRequisicao(pacote);
    if (!enviar) {
        QSaveFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size() || !f.commit())
            throw Exception("Não foi possível gravar o arquivo " + arquivo + ": " + f.errorString());
        return;
    }
    FErroEnvio = false;
    QByteArray resposta;
    try {
        configuraparaenvio();
        resposta = Troca(texto);
        classificaResposta(resposta, tipo, ctx);
    } catch (const Exception &e) {
        FStatusEnvio = "Problemas no arquivo [" + e.Message() + "]";
        FErroEnvio = true;
    } catch (const std::exception &e) {
        FStatusEnvio = "Problemas no arquivo [" + QString::fromLocal8Bit(e.what()) + "]";
        FErroEnvio = true;
    }
    FMensagemServidor = resposta.isEmpty() ? QString() : retorno::ConsultaValoresLinhas(retorno::linhasDe(resposta), QStringLiteral("MENSAGEM"));
    if (AposTroca) AposTroca();
}
