#pragma once
#include "cadastrounicoregras.h"
#include "gradedetalhe.h"
#include "nfitensregras.h"
#include "tipocadastrobd.h"
#include <functional>

// What the taxpayer register window does, without its widgets: the number
// look-up with its check digits, the city code, the partner and activity
// rows, the save checks and the copy of the screen into the party.
class TTipoCadastroControle {
public:
    explicit TTipoCadastroControle(TTipoCadBD &bd);

    // ---- screen ----
    QString tipo;                  // CAD_TIPOCADASTRO value of the chosen list entry
    TTipoPessoa pessoa = TTipoPessoa::Fisica;
    QString numero;                // digits
    QString razaoSocial, nomeFantasia, inscMunicipal;
    QString logradouro, numeroEnd, complemento, bairro, codIBGE, cidade, cep, uf;
    QString fone, fax, email, homePage;
    TGradeDetalhe socios{QStringLiteral("CADASTROCOMP")};
    TGradeDetalhe atividades{QStringLiteral("CADATIVIDADE")};

    TTipoAcao FTipoAcao = ta_Done;
    int FIndexDado = -1;

    // ---- the window's side ----
    std::function<std::optional<TItemLista>()> ProcuraItemLista;   // the search dialog on CNAE
    std::function<void(TFocoCad)> Foco;

    void Novo();
    void LimpaTela();
    void BuscarRegistros(int index);
    void AtualizaTipoAcao();
    void meCNPJCPFExit();
    // The partner's number; false when the user chose to type it again.
    bool dbCNPJSocExit(TTipoPessoa pessoaSocio);
    void ceCodIBGEExit();
    // The partner's values typed into the tab (a first value starts the row).
    void SetSocio(const QVariantMap &valores);
    void InserirAtividade();
    void ExcluirAtividade(int linha);
    int QtdAtivSelecionados() const;
    bool ExisteAtividade(const QString &codigo) const;

    bool Gravar();
    void EnviarRegistros();
    bool Excluir();

    TCAD_DADOS *Atual() const { return FIndexDado >= 0 ? m_bd.Cadastro(FIndexDado) : nullptr; }

private:
    void foco(TFocoCad f) { if (Foco) Foco(f); }
    void carregaGrades();
    TTipoCadBD &m_bd;
};
