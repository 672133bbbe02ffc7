#pragma once
#include "foundation/ui/templategeralwindow.h"

// Report and payment-slip windows the main window opens. Their work is the
// reports'; here they exist with their captions.
class TfrmRelContribuinte : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelContribuinte(QWidget *parent = nullptr);
};
class TfrmRelTomadorPrestador : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelTomadorPrestador(QWidget *parent = nullptr);
};
class TfrmRelRelacaoCadastros : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelRelacaoCadastros(QWidget *parent = nullptr);
};
class TfrmRelSitTribContribuinte : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelSitTribContribuinte(QWidget *parent = nullptr);
};
class TfrmRelNFR_SitTribContrib : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelNFR_SitTribContrib(QWidget *parent = nullptr);
};
class TfrmRelNFEmitidas : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelNFEmitidas(QWidget *parent = nullptr);
};
class TfrmRelNFRecebidas : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelNFRecebidas(QWidget *parent = nullptr);
};
class TfrmRelNFAnuladas : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelNFAnuladas(QWidget *parent = nullptr);
};
class TFrmReldespesas : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TFrmReldespesas(QWidget *parent = nullptr);
};
class TfrmReciboNF : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmReciboNF(QWidget *parent = nullptr);
};
class TfmReciboEntregaColetivo : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfmReciboEntregaColetivo(QWidget *parent = nullptr);
};
class TfrmRelDeclaracaoServicos : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmRelDeclaracaoServicos(QWidget *parent = nullptr);
};
class TfrmGeraBoleto : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmGeraBoleto(QWidget *parent = nullptr);
};
class TfrmEmissaoISSBanco : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmEmissaoISSBanco(QWidget *parent = nullptr);
};

// Registers every class above by its class name.
void RegistraJanelasRelatorio();
