// The test city hall as a program, for trying the transmission by hand:
//   servidorteste [--porta N] [--modo aceita|versao|recusa|mensagem] [--texto T]
// It listens on 127.0.0.1 only and answers until stopped (Ctrl+C).
//   aceita    registration allowed, every declaration received with a new protocol
//   versao    every declaration refused with "[VERSAO_INVALIDA] " + texto
//   recusa    the registration check answers with the message texto
//   mensagem  declarations received, the reply carrying texto as the server's message
#include "servidorteste.h"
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
    args.addOption({"porta", "Porta em 127.0.0.1 (0: qualquer livre).", "n", "0"});
    args.addOption({"modo", "aceita, versao, recusa ou mensagem.", "modo", "aceita"});
    args.addOption({"texto", "Texto da recusa, da versão ou da mensagem.", "texto", "Servidor de teste"});
    args.process(app);
    bool ok = false;
    const uint porta = args.value("porta").toUInt(&ok);
    const QString modo = args.value("modo"), texto = args.value("texto");
    QTextStream err(stderr), out(stdout);
    if (!ok || porta > 65535 || !QStringList{"aceita", "versao", "recusa", "mensagem"}.contains(modo)) {
        err << "Argumentos inválidos; veja --help\n";
        return 2;
    }
    std::atomic<int> protocolos{0};
    ServidorTeste servidor{quint16(porta)};
    if (servidor.porta() == 0) {
        err << "Não foi possível escutar na porta " << porta << "\n";
        return 1;
    }
    servidor.responde([&](const QByteArray &req) {
        const QByteArray tipo = ServidorTeste::valorTag(req, "TIPOREGISTRO");
        if (modo == "recusa" && tipo == "SITUACAOCADASTRAL")
            return ServidorTeste::Passo{ServidorTeste::Acao::Responde, ServidorTeste::situacao("S", "S", "ATIVO", texto)};
        if (modo == "versao" && tipo == "VARDOMENSAL20")
            return ServidorTeste::Passo{ServidorTeste::Acao::Responde, ("[VERSAO_INVALIDA] " + texto + "\r\n").toLatin1()};
        ServidorTeste::Passo p = ServidorTeste::prefeitura(req, protocolos);
        if (modo == "mensagem" && tipo == "VARDOMENSAL20")
            p.dados = ServidorTeste::respostaDeclaracao(QString::fromLatin1(ServidorTeste::valorTag(req, "CAD_CNPJCPF")),
                                                        ServidorTeste::valorTag(req, "MESNF").toInt(),
                                                        ServidorTeste::valorTag(req, "ANONF").toInt(),
                                                        QStringLiteral("PRT-%1").arg(++protocolos), true, texto);
        out << "requisição " << tipo << " de " << ServidorTeste::valorTag(req, "CAD_CNPJCPF") << "\n";
        out.flush();
        return p;
    });
    out << "Servidor de teste em 127.0.0.1:" << servidor.porta() << " (modo " << modo << ")\n";
    out.flush();
    std::signal(SIGINT, aoSinal);
    std::signal(SIGTERM, aoSinal);
    while (!g_parar) QThread::msleep(100);
    return 0;
}
