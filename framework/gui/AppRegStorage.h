#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

class QWidget;

namespace kv {

// The per-user key-value store. Keys are full paths ("Software/Zilk/KV_DSB/TfbGET"), backslashes
// are read as "/". Booleans read true from "TRUE", "YES", "Y" (and "1"), false from "FALSE",
// "NO", "N" (and "0"), case-blind.
// Every call opens the store anew through OpenUserStore, so a redirected store (tests) is
// always the one used.
class AppRegStorage final {
  public:
    QString readString(const QString& key, const QString& name, const QString& def = {}) const;
    int readInteger(const QString& key, const QString& name, int def) const;
    bool readBool(const QString& key, const QString& name, bool def) const;
    bool valueExists(const QString& key, const QString& name) const;

    void writeString(const QString& key, const QString& name, const QString& value);
    void writeInteger(const QString& key, const QString& name, int value);
    void writeBool(const QString& key, const QString& name, bool value);
    void sync();

    static QString normalizeKey(QString key);
};

// The process-wide store (created on first use).
AppRegStorage& appRegStorage();

// Window placement (state, size, location, active control) kept under one store key.
class FormPlacement final {
  public:
    explicit FormPlacement(QWidget* window) : m_window(window) {}

    void setStoreKey(const QString& key) { m_key = key; }
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }

    // Both do nothing while inactive. Restore leaves the design placement when nothing is stored.
    bool restore();
    void save();

  private:
    QWidget* m_window;
    QString m_key;
    bool m_active = false;
};

}  // namespace kv
