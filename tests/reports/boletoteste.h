#pragma once
#include "reports/boleto.h"
#include "reports/dmboleto.h"
#include "reports/motor/definicaoxml.h"

namespace boletoteste {

// A bank's published bar code.
inline const QString CODIGO = QStringLiteral("00193373700000001000500940144816060680935031");

// A slip template of the report layer: a title, the taxpayer from the slip
// row, the city hall from its own view and the bar code of the row's digits.
inline QByteArray Modelo(const QString &titulo) {
    TRelatorio r;
    r.Nome = titulo;
    r.Pagina = TConfigPagina::A4();
    r.VisaoMestre = TdmBoleto::NomeVisaoBoleto;
    r.Detalhe.Adiciona(TElemento::Rotulo("lbTitulo", {0, 0, 100, 6}, titulo));
    r.Detalhe.Adiciona(TElemento::CampoTexto("edNome", {0, 8, 100, 6}, "NOME"));
    TElemento emp = TElemento::CampoTexto("edEmpresa", {0, 16, 100, 6}, "EMP_RAZAOSOC");
    emp.Visao = TdmBoleto::NomeVisaoEmpresa;
    r.Detalhe.Adiciona(emp);
    r.Detalhe.Adiciona(TElemento::CodigoDeBarras("cbBoleto", {0, 30, Boleto::LarguraI2de5Mm(CODIGO), Boleto::AlturaCodigoMm},
                                                 "MRC_BOLETOCODBARRAS"));
    r.Detalhe.Altura = 50;
    return DefinicaoParaXML(r);
}

} // namespace boletoteste
