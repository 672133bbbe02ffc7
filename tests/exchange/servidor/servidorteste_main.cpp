// The stand-in city hall as a program, for trying things by hand:
//   servidorteste [porta] [--porta N] [--modo aceita|versao|recusa|mensagem|tabelaquebrada|mudo] [--texto T]
// It listens on 127.0.0.1 only (port 7070 unless given; 0: any free one) and
// answers until stopped (Ctrl+C).
//   aceita    registration allowed, every declaration received with a new protocol
//   versao    every declaration refused with "[VERSAO_INVALIDA] " + texto
//   recusa    the registration check answers with the message texto
//   mensagem  declarations received, the reply carrying texto as the server's message
//   tabelaquebrada  the refresh's service list has a row without its rate
//   mudo      the refresh's request is taken and never answered
// Otherwise the reference-table refresh gets a few rows of each table,
// a withholding receipt gets the next number from 1001 on, and the version
// check says the version is current.
#include "servidorteste.h"
#include "foundation/support/textcodec.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

namespace {
std::atomic<bool> g_parar{false};
void aoSinal(int) { g_parar = true; }
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addPositionalArgument("porta", "Porta em 127.0.0.1 (o mesmo que --porta).", "[porta]");
    args.addOption({"porta", "Porta em 127.0.0.1 (padrão 7070; 0: qualquer livre).", "n", "7070"});
    args.addOption({"modo", "aceita, versao, recusa, mensagem, tabelaquebrada ou mudo.", "modo", "aceita"});
    args.addOption({"texto", "Texto da recusa, da versão ou da mensagem.", "texto", "Servidor de teste"});
    args.process(app);
    const QStringList posicionais = args.positionalArguments();
    bool ok = false;
    const uint porta = (posicionais.isEmpty() ? args.value("porta") : posicionais.first()).toUInt(&ok);
    const QString modo = args.value("modo"), texto = args.value("texto");
    QTextStream err(stderr), out(stdout);
    if (!ok || posicionais.size() > 1 || porta > 65535 ||
        !QStringList{"aceita", "versao", "recusa", "mensagem", "tabelaquebrada", "mudo"}.contains(modo)) {
        err << "Argumentos inválidos; veja --help\n";
        return 2;
    }
    std::atomic<int> protocolos{0}, proximoRecibo{1001};
    ServidorTeste servidor{quint16(porta)};
    if (servidor.porta() == 0) {
        err << "Não foi possível escutar na porta " << porta << "\n";
        return 1;
    }
    out << "Servidor de teste em 127.0.0.1:" << servidor.porta() << " (modo " << modo << ")\n";
    out.flush();
    servidor.responde([&](const QByteArray &req) {
        const QByteArray tipo = ServidorTeste::valorTag(req, "TIPOREGISTRO");
        out << "requisição " << tipo << " de " << ServidorTeste::valorTag(req, "CAD_CNPJCPF") << " (" << req.size()
            << " bytes)\n";
        out.flush();
        using P = ServidorTeste::Passo;
        constexpr auto R = ServidorTeste::Acao::Responde;
        if (tipo == "ATUALIZACAO_DADOS") {
            if (modo == "mudo") return P{ServidorTeste::Acao::Silencio, {}};
            QByteArray r = RespostasPrefeitura::Atualizacao();
            if (modo == "tabelaquebrada") r.replace(" ATF_ALIQUOTA=\"5\"", "");
            return P{R, r};
        }
        if (tipo == "RECIBORETENCAO") return P{R, RespostasPrefeitura::ReciboRetencao(proximoRecibo++)};
        if (tipo == "VERSAOATUAL") return P{R, "<LINKMANUAL>\r\n\r\n<CODIGO>\r\n0\r\n"};
        if (modo == "recusa" && tipo == "SITUACAOCADASTRAL")
            return P{R, ServidorTeste::situacao("S", "S", "ATIVO", texto)};
        if (modo == "versao" && tipo == "VARDOMENSAL20") return P{R, toWin1252("[VERSAO_INVALIDA] " + texto + "\r\n")};
        if (modo == "mensagem" && tipo == "VARDOMENSAL20")
            return P{R, ServidorTeste::respostaDeclaracao(QString::fromLatin1(ServidorTeste::valorTag(req, "CAD_CNPJCPF")),
                                                          ServidorTeste::valorTag(req, "MESNF").toInt(),
                                                          ServidorTeste::valorTag(req, "ANONF").toInt(),
                                                          QStringLiteral("PRT-%1").arg(++protocolos), true, texto)};
        return ServidorTeste::prefeitura(req, protocolos);
    });
    std::signal(SIGINT, aoSinal);
    std::signal(SIGTERM, aoSinal);
    while (!g_parar) QThread::msleep(100);
    return 0;
}
