#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCriptografia;

// Built-in defaults of the connection configuration. Each one can be replaced
// through the environment (a setting with the same default value).
struct TConfigBDPadrao {
    static QString SenhaDialogo();   // password offered by the dialog; VARDO_BD_SENHA_PADRAO
    static QString Usuario();        // login when the file has no User; VARDO_BD_USUARIO_PADRAO
    static QString Senha();          // password when the file has no PassWord; VARDO_BD_SENHA_PADRAO
    static QString EnderecoWS();     // EnderecoWS when absent; VARDO_ENDERECO_WS
};

// What the connection dialog (TfrmConfigBD) shows and gives back.
struct TDadosConfigBD {
    int FPermissaoConfigBD = 0;    // the object's mode: 0 normal, 2 after a failed connection
    bool PaginaErro = false;       // tbError selected (else tbAltera)
    QString MemoErro;              // Memo1
    QStringList Bancos;            // cbBancoDados items
    int IndiceBanco = 0;
    QString Host, Caminho, Usuario, Senha, Parametros;
    bool VerificarBD = false;      // ckVerificarBD
    bool ModoRestauracao = false;  // tbManutencaoBD visible
    bool RestauracaoEscolhida = false;
};

// The values the dialog shows for one engine (cbBancoDadosChange).
struct TValoresBanco {
    bool Trocar = false;           // false: leave the edits as they are
    QString Host, Caminho, Usuario, Senha, Parametros;
};

// The connection configuration kept in CONFIGBD.INI beside the program.
class TConfigBD {
public:
    TConfigBD();
    ~TConfigBD();

    QString FBancoDados;
    QString FArquivoIni;
    int FModoConfigBD = 0;
    bool FRestauracaoEscolhida = false;
    QString FHost, FCaminho;
    QString FUser, FPassWord;          // plain; enciphered only in the file
    QString FParametros;
    QString FEnderecoWS;
    bool FCamposAdicionais = false, FReestruturaBD = false, FPopulaSistema = false;
    bool FGeraLogSQl = false, FGeraLogErro = false;  // last values read from the file
    QString FUltRelease;
    QString FMensagemErro;
    std::unique_ptr<TCriptografia> FCriptografia;   // the configuration cipher

    // Restore mode of the dialog (the module's FRestauraBackup) and the first
    // command-line argument (CONFIGBD hides the error text).
    bool FModoRestauracao = false;
    QString FPrimeiroArgumento;

    // Called when a section is read: the module switches its logs.
    std::function<void(bool)> OnGeraLogSQl, OnGeraLogErro;
    // Called with FCamposAdicionais when a section is read (the restructurer's flag).
    std::function<void(bool)> OnCamposAdicionais;

    bool Execute();
    bool LeConfigBDIni(const QString &secao);
    bool GravarConfigBDIni();
    void GravaUltRelease();
    void SetFUltRelease(const QString &v) { FUltRelease = v; }
    TValoresBanco cbBancoDadosChange(const QString &banco);

    // The dialog. The windows install TfrmConfigBD; without it the dialog
    // counts as cancelled. Returns true when confirmed.
    using Dialogo = std::function<bool(TConfigBD &, TDadosConfigBD &)>;
    static void SetDialogo(Dialogo d);

    // The data filled into a dialog when there is no file yet: the embedded
    // database beside the program.
    static QString CaminhoPadrao();

    // The file exists and names one of the engines as the current one.
    bool ArquivoUtilizavel() const;

private:
    QString cifra(const QString &plain) const;
    QString decifra(const QString &cipher) const;
};

// Flags are on only for an exact "S".
inline bool FlagLigada(const QString &v) { return v == QLatin1String("S"); }
