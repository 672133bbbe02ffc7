// libFuzzer target: the reply parser and the receipt-file reader must never
// crash, hang or run away on any bytes the server (or a file) may send.
#include "exchange/cityhallexchange.h"
#include "exchange/importaretorno.h"
#include "exchange/leitorpacote.h"
#include "exchange/regrasretorno.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir home;   // the reader's error log goes here
    AppPaths::setBaseForTests(home.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QStringList ls = retorno::linhasDe(bytes);

    CityHallExchange t;
    for (const char *nome : {"PROTOCOLORECEBIMENTO", "PTL_EMISSORNFSE", "MENSAGEM", "PROXIMONUMRECIBO"})
        t.ConsultaValores(bytes, QString::fromLatin1(nome));
    try {
        t.RecebeRetornoReciboRetencao(bytes);
    } catch (const Exception &) {
    }
    retorno::ConsultaValor(ls, QStringLiteral("CTB_CNPJ"));
    for (const char *tag : {"LANCDEBITOS", "MOVRECEBER"}) {
        QStringList nomes, valores;
        try {
            secoes::colunasSecao(ls, QString::fromLatin1(tag), &nomes, &valores);
            for (const QString &v : valores) secoes::numero(v);
        } catch (const Exception &) {
        }
    }
    for (const char *tag : {"BANCO", "CONTAS", "EMPRESA", "PROTORECEBIQAM"}) {
        QStringList l;
        try {
            if (secoes::linhasSecao(ls, QString::fromLatin1(tag), 11, &l))
                for (const QString &x : l) secoes::valorNome(x), retorno::pegaApenasoValor(x);
        } catch (const Exception &) {
        }
    }

    // As a reply (line cleaning) and as a receipt file (its own text, every
    // slot but CONTADOR).
    for (const bool arquivo : {false, true}) {
        DocumentoXml doc;
        if (arquivo) doc.Texto = TextoXmlArquivoRetorno(ls);
        else CarregaXMLcomSStringList(doc, ls);
        try {
            doc.Ativa();
            TTabelasMemoria m = CriaTabelasDeMemoria();
            QList<TMemTable *> lista;
            for (int i = 0; i < 14; ++i) lista << (arquivo && i == 5 ? nullptr : m[i].get());
            atualizaVardoMensal20(doc.Raiz(), lista, QStringLiteral("12345678000195"), QStringLiteral("0"));
        } catch (const Exception &) {
        }
    }
    return 0;
}
