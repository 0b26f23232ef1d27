#pragma once

#include "Instellingen.h"

#include <QString>

// The client's settings. Created once before the first window: loads every
// value from the registry, repairing a missing or unreadable one with its
// default. Only Save writes them back.
class TRegInst {
public:
    static const QString KeyPath;

    // Throws std::runtime_error when a default cannot be written back.
    TRegInst();

    // Writes every setting but TestMode; throws std::runtime_error when the
    // store fails, the values written so far staying written.
    void Save();

    bool TestMode() const { return m_TestMode; }
    void SetTestMode(bool Value) { m_TestMode = Value; }
    const QString& TidelID() const { return m_TidelID; }
    void SetTidelID(const QString& Value) { m_TidelID = Value; }
    const QString& MezoAdres() const { return m_MezoAdres; }
    void SetMezoAdres(const QString& Value) { m_MezoAdres = Value; }
    int MezoPoort() const { return m_MezoPoort; }
    void SetMezoPoort(int Value) { m_MezoPoort = Value; }
    const QString& TransBestand() const { return m_TransBestand; }
    void SetTransBestand(const QString& Value) { m_TransBestand = Value; }
    bool AudioMode() const { return m_AudioMode; }
    void SetAudioMode(bool Value) { m_AudioMode = Value; }
    bool UseInternet() const { return m_UseInternet; }
    void SetUseInternet(bool Value) { m_UseInternet = Value; }
    const QString& MezoClusterID() const { return m_MezoClusterID; }
    void SetMezoClusterID(const QString& Value) { m_MezoClusterID = Value; }

private:
    void Load();

    bool m_TestMode = false;
    QString m_TidelID;
    QString m_MezoAdres;
    int m_MezoPoort = 0;
    QString m_TransBestand;
    bool m_AudioMode = false;
    bool m_UseInternet = false;
    QString m_MezoClusterID;
};
