#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QLockFile;
class QLocalServer;

// One running program per program folder. The first instance holds a lock
// file in that folder and listens on a local socket; a later one on the same
// folder asks it to show its window and ends.
class TInstanciaUnica : public QObject {
    Q_OBJECT
public:
    // pasta: the folder guarded, where the lock file lives (empty: the
    // program folder); nome: the base name of the lock file and the socket.
    explicit TInstanciaUnica(QString pasta = QString(), QString nome = QStringLiteral("vardomensal"),
                             QObject *parent = nullptr);
    ~TInstanciaUnica() override;

    // True for the first instance (it then listens). A later instance sends
    // the request to show itself to the first one and gets false.
    bool Inicia();
    bool Primeira() const { return m_primeira; }
    // Inicia failed because the folder cannot be written (no other copy runs).
    bool SemGravacao() const { return m_semGravacao; }
    QString Pasta() const { return m_pasta; }

signals:
    // The first instance was asked by another to come forward.
    void MostrarSolicitado();

private:
    QString NomeSocket() const;
    QString m_pasta, m_nome;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primeira = false;
    bool m_semGravacao = false;
};
